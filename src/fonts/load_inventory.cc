// LoadFontInventory: the font cache, the font files and the TrueType files
// of an installation, with GEOS.INI.
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "fonts/font_cache.h"
#include "fonts/font_maker.h"
#include "fonts/freetype_library.h"
#include "fonts/geos_ini.h"
#include "fonts/inventory.h"
#include "fonts/truetype_facts.h"
#include "fonts/truetype_font.h"
#include "geos/font_file_header.h"

namespace velor {

namespace {

// Font files the system can take are far smaller (a TrueType file of at
// most 2000 glyphs of at most 750 points, a bitmap or outline .FNT file);
// a larger file is passed over unread.
constexpr std::uint64_t kMaxFontFileSize = 32u << 20;
// What is read of a file too large to be taken: enough to tell a font file
// from any other file.
constexpr std::size_t kSignatureSize = 12;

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

enum class FileRead {
  kRead,        // the bytes asked for, or the whole file when it is shorter
  kUnreadable,  // it cannot be opened or read
  kTooLarge,    // larger than kMaxFontFileSize: only its first bytes were read
};

// Reads up to `limit` bytes of the file `path` from its start; of a file
// larger than kMaxFontFileSize, only its first kSignatureSize bytes.
FileRead ReadFontBytes(Platform& platform, const std::string& path, std::uint64_t limit,
                       std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int handle = -1;
  if (platform.OpenFile(path, OpenStatus::kOld, Access::kRead, handle) != kStatusOk) {
    return FileRead::kUnreadable;
  }
  std::uint64_t size = 0;
  FileRead result = FileRead::kRead;
  if (platform.FileSize(handle, size) != kStatusOk) {
    result = FileRead::kUnreadable;
  } else {
    if (size > kMaxFontFileSize) {
      result = FileRead::kTooLarge;
      limit = kSignatureSize;
    }
    bytes.resize(static_cast<std::size_t>(size < limit ? size : limit));
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t got = 0;
      if (platform.ReadFile(handle, bytes.data() + done, bytes.size() - done, got) != kStatusOk) {
        result = FileRead::kUnreadable;
        break;
      }
      if (got == 0) break;
      done += got;
    }
    bytes.resize(done);
  }
  platform.CloseFile(handle);
  return result;
}

// True for a DOS name that a font file has (.TTF, .OTF, .TTC): such a file
// that holds no font is a damaged font, not some other file.
bool HasFontFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension == "TTF" || extension == "OTF" || extension == "TTC";
}

class InventoryLoader {
 public:
  InventoryLoader(Platform& platform, FontInventory& inventory, const char* freeTypeLibrary)
      : platform_(platform), inventory_(inventory), freeType_(freeTypeLibrary) {}

  // Adds the fonts of the .FNT files in `directory`; true when it has any.
  bool LoadFontFiles(const std::string& directory) {
    const std::vector<std::string> names = FilesIn(platform_, directory, "*.FNT");
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
      const std::string path = directory + name;
      const FileRead read = ReadFontBytes(platform_, path, kFontFileHeaderSize, bytes);
      FontFileHeader header;
      if (read != FileRead::kRead) {
        PassOver(
            name, path,
            read == FileRead::kTooLarge ? RefusalReason::kTooLarge : RefusalReason::kUnreadable);
        continue;
      }
      if (!ParseFontFileHeader(bytes.data(), bytes.size(), header)) {
        PassOver(name, path, RefusalReason::kDamaged);
        continue;
      }
      inventory_.Add({header.id, MakerOf(header.maker), header.name, name, FontSource::kFontFile});
    }
    return !names.empty();
  }

  // Adds the fonts of the TrueType files in `directory`; true when it has
  // any file. Every file of the directory is tried, as the system tries
  // them: one that is no font file (a licence text) is passed over as the
  // system passes it over, a damaged font file is noted.
  bool LoadTrueTypeFiles(const std::string& directory, const GeosIni& ini) {
    const std::vector<std::string> names = FilesIn(platform_, directory, "*.*");
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
      const std::string path = directory + name;
      const FileRead read = ReadFontBytes(platform_, path, kMaxFontFileSize, bytes);
      if (read == FileRead::kUnreadable) {
        PassOver(name, path, RefusalReason::kUnreadable);
        continue;
      }
      const TrueTypeFileKind kind = CheckTrueTypeFile(bytes.data(), bytes.size());
      if (kind == TrueTypeFileKind::kNotTrueType && !HasFontFileName(name)) {
        PassOver(name, path, RefusalReason::kNotTrueType);
        continue;
      }
      if (read == FileRead::kTooLarge) {
        PassOver(name, path, RefusalReason::kTooLarge);
        continue;
      }
      if (kind == TrueTypeFileKind::kNoOutlines) {
        inventory_.AddRefused({name, RefusalReason::kNoOutlines, {}});
        continue;
      }
      const FreeTypeApi* api = kind == TrueTypeFileKind::kTrueType ? freeType_.Api() : nullptr;
      if (kind == TrueTypeFileKind::kTrueType && api == nullptr) {
        PassOver(name, path, RefusalReason::kNoFreeType);
        continue;
      }
      TrueTypeFacts facts;
      if (api == nullptr || ReadTrueTypeFacts(*api, bytes.data(), bytes.size(), facts) != 0) {
        PassOver(name, path, RefusalReason::kDamaged);
        continue;
      }
      if (const auto refusal = TrueTypeRefusal(facts)) {
        inventory_.AddRefused({name, *refusal, {}});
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
  // Notes a file that is not taken, with its host path for the user to find
  // it (the DOS path when the host cannot tell).
  void PassOver(const std::string& name, const std::string& path, RefusalReason reason) {
    std::string host;
    if (platform_.HostPath(path, host) != kStatusOk) host = path;
    inventory_.AddRefused({name, reason, std::move(host)});
  }

  Platform& platform_;
  FontInventory& inventory_;
  // Loaded at the first TrueType file and unloaded with the loader.
  FreeTypeLibrary freeType_;
};

}  // namespace

int LoadFontInventory(Platform& platform, Console& console, std::string_view geosPath,
                      FontInventory& inventory) {
  return LoadFontInventory(platform, console, geosPath, inventory, kFreeTypeLibrary);
}

int LoadFontInventory(Platform& platform, Console& console, std::string_view geosPath,
                      FontInventory& inventory, const char* freeTypeLibrary) {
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

  InventoryLoader loader(platform, inventory, freeTypeLibrary);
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
