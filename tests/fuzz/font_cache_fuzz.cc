// Fuzzes the font cache reader. The first byte of the input chooses how the
// rest is taken:
//
// - even: the rest is a FONTBUF file as it is. When the heap reader takes
//   it, every font has a name of at most 20 bytes without a zero byte, a
//   maker value of the top four bits and the cache as its source, and a
//   refused input leaves the font list untouched; the loader gives the heap
//   reader's fonts, or else the fonts of the record-pattern scan of the same
//   file; the inventory holds each identifier once, with its first font.
// - odd: the rest describes fonts, changes and trailing bytes. The fonts
//   are laid out as a heap by the test support's builder and read back
//   exactly; then bytes are changed (each with an exclusive or). A change
//   that touches only bytes the reader does not look at (the unused header
//   words, the other fixed chunks, file names, the information chunk's own
//   identifier, family byte and tables, bytes after the heap) leaves the
//   result as it was; a change of a list identifier, a maker or a name byte
//   changes exactly that font. Any cut into the heap's last chunk refuses
//   the heap.
//
// The heap reader reads only the input's own bytes, which AddressSanitizer
// watches: the input is handed over in storage of exactly its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/record.h"
#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "fonts/font_buffer.h"
#include "fonts/font_cache.h"
#include "fonts/font_maker.h"
#include "fonts/inventory.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/inventory_checks.h"
#include "geos/geos_name.h"
#include "support/font_fixture.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMaxHeapFile = 0x10000;

struct Font {
  std::uint16_t id;
  std::uint16_t maker;
  std::string name;
  bool operator==(const Font&) const = default;
};

std::vector<Font> Simple(const std::vector<InstalledFont>& fonts, std::size_t from = 0) {
  std::vector<Font> simple;
  for (std::size_t i = from; i < fonts.size(); ++i) {
    simple.push_back({fonts[i].id, fonts[i].maker, fonts[i].name});
  }
  return simple;
}

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The name field's text: up to the first zero of 20 bytes, translated.
std::string NameOf(const std::string& bytes, std::size_t at) {
  std::size_t length = 0;
  while (length < 20 && bytes[at + length] != '\0') ++length;
  std::string name = bytes.substr(at, length);
  TranslateGeosText(name.size(), name.data());
  return name;
}

bool ReadHeap(const std::string& bytes, std::vector<InstalledFont>& fonts) {
  // Storage of exactly the bytes' size, so that a read past them is caught.
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  return ReadFontCacheHeap(exact.data(), exact.size(), fonts);
}

// What every font the cache gives holds.
void CheckCacheFont(const InstalledFont& font, std::size_t maxName) {
  FUZZ_CHECK(font.name.size() <= maxName);
  FUZZ_CHECK(font.name.find('\0') == std::string::npos);
  FUZZ_CHECK(font.maker == MakerOf(font.maker));
  FUZZ_CHECK(font.source == "FONTBUF");
  FUZZ_CHECK(font.kind == FontSource::kFontCache);
}

// Writes `bytes` as the installation's cache and checks the loader, the
// inventory and its listing against `expected`, the fonts the loader must
// give in file order.
void CheckInstallation(const std::string& bytes, const std::vector<Font>& expected) {
  const testing::TempDir& dir = WorkDirectory({"GEO/PRIVDATA"});
  WriteInput(dir, "GEO/PRIVDATA/FONTBUF", bytes);

  testing::TestPlatform platform(dir.path());
  std::vector<InstalledFont> cached;
  {
    Console console(platform);
    FUZZ_CHECK(LoadFontCache(platform, console, "GEO\\", cached) == kStatusOk);
    console.Finish();
  }
  FUZZ_CHECK(platform.device.empty() && platform.console.empty());
  FUZZ_CHECK(Simple(cached) == expected);

  FontInventory inventory;
  {
    testing::TestPlatform again(dir.path());
    LoadInstallation(again, inventory);
    FUZZ_CHECK(again.device.empty() && again.console.empty());
  }
  // One font per identifier: the first the cache lists.
  std::vector<Font> first;
  std::vector<bool> seen(65536, false);
  for (const Font& font : expected) {
    if (seen[font.id]) continue;
    seen[font.id] = true;
    first.push_back(font);
  }
  std::stable_sort(first.begin(), first.end(),
                   [](const Font& a, const Font& b) { return a.id < b.id; });
  FUZZ_CHECK(Simple(inventory.fonts()) == first);
  for (const InstalledFont& font : inventory.fonts()) FUZZ_CHECK(font.source == "FONTBUF");
  CheckInventory(inventory);
  CheckListing(dir.path(), inventory);
}

void FuzzRawCache(const std::string& bytes) {
  // A refused heap leaves what the list held; a taken one appends to it.
  std::vector<InstalledFont> fonts(1);
  fonts[0].name = "before";
  const bool heap = ReadHeap(bytes, fonts);
  FUZZ_CHECK(fonts[0].name == "before");
  if (!heap) FUZZ_CHECK(fonts.size() == 1);
  // Every font takes a list entry of 40 bytes.
  FUZZ_CHECK(fonts.size() - 1 <= bytes.size() / 40);
  for (std::size_t i = 1; i < fonts.size(); ++i) CheckCacheFont(fonts[i], 20);

  std::vector<InstalledFont> again;
  FUZZ_CHECK(ReadHeap(bytes, again) == heap);
  FUZZ_CHECK(Simple(again) == Simple(fonts, 1));

  std::vector<Font> expected;
  if (heap && bytes.size() <= kMaxHeapFile) {
    expected = Simple(fonts, 1);
  } else {
    // Not a heap the loader reads: the font records found by the pattern,
    // every one, with their 16-byte names translated.
    const testing::TempDir& dir = WorkDirectory({"GEO/PRIVDATA"});
    WriteInput(dir, "GEO/PRIVDATA/FONTBUF", bytes);
    testing::TestPlatform platform(dir.path());
    const int status = ScanFontBufferRecords(platform, "GEO\\PRIVDATA\\FONTBUF.",
                                             [&](std::uint16_t id, std::string_view name) {
                                               std::string text(name);
                                               TranslateGeosText(text.size(), text.data());
                                               expected.push_back({id, kMakerNimbus, text});
                                               return true;
                                             });
    FUZZ_CHECK(status == kEndOfBlocks);
    FUZZ_CHECK(expected.size() <= bytes.size() / 32);
    for (const Font& font : expected) {
      FUZZ_CHECK(font.name.size() <= 16 && font.name.find('\0') == std::string::npos);
    }
  }
  CheckInstallation(bytes, expected);
}

using Input = fuzz::FuzzInput;

// What a changed byte of a built heap means to the reader.
enum class Role { kIgnored, kListId, kMaker, kName, kStructure };

void FuzzBuiltHeap(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::size_t count = input.Byte() % 64;
  const std::size_t changes = input.Byte() % 6;
  const std::size_t trailing = input.Byte();
  struct Change {
    std::size_t offset;
    char mask;
  };
  std::vector<Change> changeList;
  for (std::size_t i = 0; i < changes; ++i) {
    const std::uint16_t offset = input.Word16();
    const std::uint8_t mask = input.Byte();
    changeList.push_back({offset, static_cast<char>(mask == 0 ? 0xFF : mask)});
  }
  std::vector<testing::CachedFontEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    testing::CachedFontEntry entry;
    entry.id = input.Word16();
    entry.maker = input.Word16();
    entry.name = input.Bytes(input.Byte() % 21);
    entry.fileName = input.Bytes(input.Byte() % 37);
    entries.push_back(std::move(entry));
  }
  const std::string built = testing::FontCacheHeap(entries);

  // The heap as built reads back exactly.
  std::vector<Font> expected;
  for (const testing::CachedFontEntry& entry : entries) {
    std::string name = entry.name.substr(0, entry.name.find('\0'));
    TranslateGeosText(name.size(), name.data());
    expected.push_back({entry.id, MakerOf(entry.maker), name});
  }
  std::vector<InstalledFont> fonts;
  FUZZ_CHECK(ReadHeap(built, fonts));
  FUZZ_CHECK(Simple(fonts) == expected);

  // Where the reader looks: the list entries and information chunks, found
  // through the built heap's own handle table.
  const std::size_t list = Word(built, 0x10);
  const std::size_t tableEnd = 0x10 + 2 * Word(built, 10);
  std::vector<std::size_t> infos;
  for (std::size_t i = 0; i < count; ++i) {
    FUZZ_CHECK(testing::FontCacheListEntryOffset(entries, i) == list + 40 * i);
    infos.push_back(Word(built, Word(built, list + 40 * i + 38)));
  }
  const std::size_t listEnd = list + 40 * count;
  const std::size_t firstInfo = count > 0 ? infos[0] - 2 : built.size();
  const auto roleOf = [&](std::size_t p) {
    if (p >= built.size()) return Role::kIgnored;  // a trailing byte
    if (p < 0x10) {
      return p == 2 || p == 3 || p == 6 || p == 7 || p == 10 || p == 11 ? Role::kStructure
                                                                        : Role::kIgnored;
    }
    if (p < tableEnd) {
      // The slots of the fonts in use, the drivers and the modification data.
      return p >= 0x12 && p < 0x18 ? Role::kIgnored : Role::kStructure;
    }
    if (p < list) return Role::kStructure;  // the list's size word
    if (p < listEnd) {
      const std::size_t at = (p - list) % 40;
      return at < 2 ? Role::kListId : at < 38 ? Role::kIgnored : Role::kStructure;
    }
    if (p < firstInfo) return Role::kIgnored;  // the other fixed chunks
    const std::size_t at = (p - firstInfo) % 38;
    if (at < 2) return Role::kStructure;  // an information chunk's size word
    const std::size_t field = at - 2;
    return field == 4 || field == 5   ? Role::kMaker
           : field >= 7 && field < 27 ? Role::kName
                                      : Role::kIgnored;
  };

  std::string bytes = built;
  bytes += input.Bytes(trailing);
  bool structural = false;
  for (const Change& change : changeList) {
    const std::size_t p = change.offset % (bytes.size() + 1);
    if (p == bytes.size()) continue;
    bytes[p] = static_cast<char>(bytes[p] ^ change.mask);
    if (roleOf(p) == Role::kStructure) structural = true;
  }

  if (structural) {
    // Nothing is promised but what every cache gives.
    FuzzRawCache(bytes);
    return;
  }
  expected.clear();
  for (std::size_t i = 0; i < count; ++i) {
    expected.push_back({Word(bytes, list + 40 * i), MakerOf(Word(bytes, infos[i] + 4)),
                        NameOf(bytes, infos[i] + 7)});
  }
  fonts.clear();
  FUZZ_CHECK(ReadHeap(bytes, fonts));
  FUZZ_CHECK(Simple(fonts) == expected);
  for (const InstalledFont& font : fonts) CheckCacheFont(font, 20);

  // A heap cut into its last chunk is refused.
  if (count > 0) {
    const std::size_t cut = input.Word16() % built.size();
    std::vector<InstalledFont> none;
    FUZZ_CHECK(!ReadHeap(bytes.substr(0, cut), none));
    FUZZ_CHECK(none.empty());
  }
  CheckInstallation(bytes, expected);
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor::fuzz;
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    FuzzRawCache(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    FuzzBuiltHeap(data + 1, size - 1);
  }
  return 0;
}
