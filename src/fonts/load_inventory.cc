// LoadFontInventory: the font cache, the font files and the TrueType files
// of an installation, with GEOS.INI.
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "fonts/font_cache.h"
#include "fonts/font_maker.h"
#include "fonts/font_messages.h"
#include "fonts/geos_ini.h"
#include "fonts/inventory.h"
#include "fonts/truetype_facts.h"
#include "fonts/truetype_font.h"
#include "geos/font_file_header.h"

namespace velor {

namespace {

// TrueType files the system can take (at most 2000 glyphs of at most 750
// points) are far smaller; a larger file is passed over unread.
constexpr std::uint64_t kMaxTrueTypeSize = 32u << 20;

constexpr std::string_view kFontDirectories[] = {"USERDATA\\FONT\\", "FONT\\"};
constexpr std::string_view kTrueTypeDirectories[] = {"USERDATA\\FONT\\TTF\\", "FONT\\TTF\\"};
constexpr std::uint8_t kDirectoryAttribute = 0x10;
constexpr std::uint8_t kVolumeAttribute = 0x08;

// The names of the files in `directory` that match `pattern`.
std::vector<std::string> FilesIn(Platform& platform, const std::string& directory,
                                 std::string_view pattern) {
  std::vector<std::string> names;
  FindRecord record;
  int status = platform.FindFirst(directory + std::string(pattern), record);
  while (status == kStatusOk) {
    if ((record.attributes & (kDirectoryAttribute | kVolumeAttribute)) == 0) {
      names.emplace_back(record.name);
    }
    status = platform.FindNext(record);
  }
  return names;
}

// Reads up to `limit` bytes of the file `path` from its start; false when it
// cannot be opened or read, or (with `whole`) when it is larger than `limit`.
bool ReadFontBytes(Platform& platform, const std::string& path, std::uint64_t limit, bool whole,
                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int handle = -1;
  if (platform.OpenFile(path, OpenStatus::kOld, Access::kRead, handle) != kStatusOk) return false;
  std::uint64_t size = 0;
  bool ok = platform.FileSize(handle, size) == kStatusOk && (!whole || size <= limit);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size < limit ? size : limit));
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t got = 0;
      if (platform.ReadFile(handle, bytes.data() + done, bytes.size() - done, got) != kStatusOk) {
        ok = false;
        break;
      }
      if (got == 0) break;
      done += got;
    }
    bytes.resize(done);
  }
  platform.CloseFile(handle);
  return ok;
}

class InventoryLoader {
 public:
  InventoryLoader(Platform& platform, Console& console, Language language, FontInventory& inventory)
      : platform_(platform), console_(console), language_(language), inventory_(inventory) {}

  // Adds the fonts of the .FNT files in `directory`; true when it has any.
  bool LoadFontFiles(const std::string& directory) {
    const std::vector<std::string> names = FilesIn(platform_, directory, "*.FNT");
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
      const std::string path = directory + name;
      FontFileHeader header;
      if (!ReadFontBytes(platform_, path, kFontFileHeaderSize, false, bytes) ||
          !ParseFontFileHeader(bytes.data(), bytes.size(), header)) {
        Notice(path);
        continue;
      }
      inventory_.Add({header.id, MakerOf(header.maker), header.name, name, FontSource::kFontFile});
    }
    return !names.empty();
  }

  // Adds the fonts of the TrueType files in `directory`; true when it has
  // any file.
  bool LoadTrueTypeFiles(const std::string& directory, const GeosIni& ini) {
    const std::vector<std::string> names = FilesIn(platform_, directory, "*.*");
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
      const std::string path = directory + name;
      if (!ReadFontBytes(platform_, path, kMaxTrueTypeSize, true, bytes)) {
        Notice(path);
        continue;
      }
      const TrueTypeFileKind kind = CheckTrueTypeFile(bytes.data(), bytes.size());
      if (kind == TrueTypeFileKind::kNoOutlines) {
        inventory_.AddRefused({name, RefusalReason::kNoOutlines});
        continue;
      }
      TrueTypeFacts facts;
      if (kind != TrueTypeFileKind::kTrueType ||
          ReadTrueTypeFacts(bytes.data(), bytes.size(), facts) != 0) {
        Notice(path);
        continue;
      }
      if (const auto refusal = TrueTypeRefusal(facts)) {
        inventory_.AddRefused({name, *refusal});
        continue;
      }
      const std::string family = *TrueTypeNameOf(facts, 1);
      // The files of one family share the identifier: the first one found
      // stands for the font.
      inventory_.Add({TrueTypeFontId(family, facts, ini), kMakerTrueType, family, name,
                      FontSource::kTrueType});
    }
    return !names.empty();
  }

 private:
  void Notice(const std::string& path) {
    std::string text(FontFileCannotBeRead(language_));
    text += path;
    console_.WriteFree(Channel::kConsoleDevice, {text});
  }

  Platform& platform_;
  Console& console_;
  Language language_;
  FontInventory& inventory_;
};

}  // namespace

int LoadFontInventory(Platform& platform, Console& console, Language language,
                      std::string_view geosPath, FontInventory& inventory) {
  inventory.Clear();
  std::string directory(TrimRight(geosPath));
  // "/" separates components as "\" does.
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) {
    directory += '\\';
  }

  std::vector<InstalledFont> cached;
  const int cacheStatus = LoadFontCache(platform, console, directory, cached);
  bool found = cacheStatus != kStatusNotFound;
  for (InstalledFont& font : cached) inventory.Add(std::move(font));

  GeosIni ini;
  ReadGeosIni(platform, directory + "GEOS.INI", ini);
  inventory.SetDefaultFontName(ini.systemFontId());

  InventoryLoader loader(platform, console, language, inventory);
  for (std::string_view sub : kFontDirectories) {
    if (loader.LoadFontFiles(directory + std::string(sub))) found = true;
  }
  for (std::string_view sub : kTrueTypeDirectories) {
    if (loader.LoadTrueTypeFiles(directory + std::string(sub), ini)) found = true;
  }
  if (!found) return kStatusNotFound;
  return cacheStatus == kStatusNotFound ? kStatusOk : cacheStatus;
}

}  // namespace velor
