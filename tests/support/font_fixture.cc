#include "support/font_fixture.h"

namespace velor::testing {

namespace {

void PutWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutText(std::string& bytes, std::size_t offset, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[offset + i] = text[i];
}

constexpr std::size_t kHeader = 16;
constexpr std::size_t kFixedChunks = 4;  // the list, fonts in use, drivers, modification data
constexpr std::size_t kEntry = 40;
constexpr std::size_t kInfo = 36;  // through the table offsets

std::size_t TableEnd(std::size_t fonts) { return kHeader + 2 * (kFixedChunks + fonts); }

}  // namespace

std::size_t FontCacheListEntryOffset(const std::vector<CachedFontEntry>& fonts, std::size_t index) {
  // The list chunk's size word follows the handle table; its data follows it.
  return TableEnd(fonts.size()) + 2 + index * kEntry;
}

std::string FontCacheHeap(const std::vector<CachedFontEntry>& fonts) {
  const std::size_t handles = kFixedChunks + fonts.size();
  std::string bytes(TableEnd(fonts.size()), '\0');
  std::size_t slot = kHeader;
  // Appends a chunk of `length` bytes and puts its offset into the next slot.
  const auto chunk = [&](std::size_t length) {
    bytes.append(2, '\0');
    PutWord(bytes, bytes.size() - 2, static_cast<std::uint16_t>(length + 2));
    const std::size_t at = bytes.size();
    bytes.append(length, '\0');
    PutWord(bytes, slot, static_cast<std::uint16_t>(at));
    slot += 2;
    return at;
  };
  const std::size_t list = chunk(kEntry * fonts.size());
  for (std::size_t i = 1; i < kFixedChunks; ++i) chunk(4);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const CachedFontEntry& font = fonts[i];
    const std::uint16_t handle = static_cast<std::uint16_t>(slot);
    const std::size_t info = chunk(kInfo);
    PutWord(bytes, info + 2, font.id);
    PutWord(bytes, info + 4, font.maker);
    bytes[info + 6] = static_cast<char>(0x80);
    PutText(bytes, info + 7, font.name, 20);
    const std::size_t entry = list + i * kEntry;
    PutWord(bytes, entry, font.id);
    PutText(bytes, entry + 2, font.fileName, 36);
    PutWord(bytes, entry + 38, handle);
  }
  PutWord(bytes, 0, 0x1234);  // the memory handle the heap had
  PutWord(bytes, 2, 0x0010);  // the handle table
  PutWord(bytes, 6, 4);       // a font heap
  PutWord(bytes, 8, static_cast<std::uint16_t>(bytes.size()));
  PutWord(bytes, 10, static_cast<std::uint16_t>(handles));
  return bytes;
}

std::string FontFileBytes(std::uint16_t id, std::uint16_t maker, const std::string& name,
                          std::size_t size) {
  std::string bytes(size < 33 ? 33 : size, '\0');
  PutText(bytes, 0, "BSWF", 4);
  bytes[5] = 1;
  PutWord(bytes, 6, 145);
  PutWord(bytes, 8, id);
  PutWord(bytes, 10, maker);
  bytes[12] = static_cast<char>(0x80);
  PutText(bytes, 13, name, 20);
  bytes.resize(size);
  return bytes;
}

}  // namespace velor::testing
