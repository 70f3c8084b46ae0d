// Writes the tree the whole-run benchmark walks: a GeoWorks directory with
// its font buffer file, and a document tree of `directories` directories
// (groups of subdirectories below a first level) holding `documents` files
// spread evenly over them. Sizes run from 8 KiB to 99 KiB (about 53 KiB on
// average, so 20,000 documents make about 1 GiB) and are rarely whole
// blocks. The bytes look like a document's: zeros, text and other bytes,
// with a character-attribute record of the document's kind every 2 KiB,
// naming installed fonts, fonts of the shipped database and unknown ones.
// Of every 50 files, 48 are GeoWorks documents of both versions (every
// second one GWE v1), one is a GWE v2 document not completely updated, and
// one is no GeoWorks document at all. Every fourth name and every second
// directory name is a long host name that the program sees under an alias.
// The same arguments always give the same tree.
//
// The kind "small" makes documents of 1 to 8 KiB instead, like the letters
// and drawings of a real GeoWorks tree. The kind "adversarial" makes
// documents of 64 KiB whose filler bytes are those of the GWE v2 record
// (0x19, 0x64, 0x0F, 0x59, 0x04, 0x01 and zeros), 0x19 at one byte in
// eleven, so that single pattern bytes match everywhere.
//
//   velor_make_tree <directory> <documents> [<directories> [mixed|small|adversarial]]
//
// Writes <directory>/GEOWORKS/FONT/FONTBUF and <directory>/DOCS/..., and
// prints the number of documents a run reports and the bytes written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/geos_fixture.h"

namespace {

using velor::testing::FontBufferBytes;
using velor::testing::FontBufferRecord;
using velor::testing::GeosDocument;
using velor::testing::GeosHeader;

constexpr std::size_t kMinSize = 8 << 10;
constexpr std::size_t kMaxSize = 99 << 10;
constexpr std::size_t kRecordEvery = 2048;
constexpr std::size_t kPoolSize = 4 << 20;
constexpr std::size_t kSubdirectoriesPerGroup = 24;

bool Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Document-like bytes: half zeros, text, other bytes. A chance pattern
// match is possible, as in real documents; it only adds a font. For the
// adversarial tree: the bytes of the GWE v2 record.
std::string Pool(bool adversarial) {
  std::string pool(kPoolSize, '\0');
  std::mt19937 random(11);
  if (adversarial) {
    const char bytes[] = {0x19, 0x64, 0x0F, 0x59, 0x04, 0x01, 0, 0, 0, 0, 0};
    for (char& c : pool) c = bytes[random() % sizeof bytes];
    return pool;
  }
  for (char& c : pool) {
    const unsigned r = random() % 10;
    c = r < 5   ? '\0'
        : r < 8 ? static_cast<char>(' ' + random() % 95)
                : static_cast<char>(1 + random() % 254);
  }
  return pool;
}

// The fonts documents use: installed (in FONTBUF), from VELOR.DAT, unknown.
constexpr std::uint16_t kFonts[] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1005, 0x0200, 0x0201,
                                    0x0202, 0x104F, 0x2048, 0x7A01, 0x7A02, 0x7A03, 0x7A04};

// The 32 bytes of a record of `version` naming `fontId`; the bytes the
// pattern does not examine are zero.
std::string RecordBytes(int version, std::uint16_t fontId) {
  GeosDocument one({.version = version}, 256);
  one.PutRecord(128, fontId);
  return one.bytes().substr(128, 32);
}

std::string FontBuffer() {
  std::vector<FontBufferRecord> records;
  for (std::uint16_t id = 0x1000; id < 0x1014; ++id) {
    char name[17];
    std::snprintf(name, sizeof name, "Bench Font %04X", id);
    records.push_back({id, name});
  }
  return FontBufferBytes(records);
}

// Directory `index` (0-based) below `docs`: groups on the first level, each
// holding up to kSubdirectoriesPerGroup subdirectories.
std::filesystem::path DirectoryPath(const std::filesystem::path& docs, std::size_t index,
                                    std::size_t groups) {
  char name[64];
  const std::size_t group = index % groups;
  const std::size_t inGroup = index / groups;
  if (group % 2 == 0) {
    std::snprintf(name, sizeof name, "GROUP%03zu", group);
  } else {
    std::snprintf(name, sizeof name, "Project group %03zu", group);
  }
  std::filesystem::path path = docs / name;
  if (inGroup == 0) return path;
  if (inGroup % 2 == 0) {
    std::snprintf(name, sizeof name, "SUB%05zu", inGroup);
  } else {
    std::snprintf(name, sizeof name, "Folder number %zu", inGroup);
  }
  return path / name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr,
                 "usage: velor_make_tree <directory> <documents> [<directories> "
                 "[mixed|small|adversarial]]\n");
    return 2;
  }
  const std::string kind = argc == 5 ? argv[4] : "mixed";
  if (kind != "mixed" && kind != "small" && kind != "adversarial") {
    std::fprintf(stderr, "velor_make_tree: unknown kind %s\n", kind.c_str());
    return 2;
  }
  const std::size_t minSize = kind == "small"         ? 1 << 10
                              : kind == "adversarial" ? 64 << 10
                                                      : kMinSize;
  const std::size_t maxSize = kind == "small"         ? 8 << 10
                              : kind == "adversarial" ? 64 << 10
                                                      : kMaxSize;
  const std::filesystem::path root = argv[1];
  const long documents = std::strtol(argv[2], nullptr, 10);
  const long directories = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 500;
  if (documents < 1 || directories < 1) {
    std::fprintf(stderr, "velor_make_tree: documents and directories must be positive\n");
    return 2;
  }
  const auto dirCount = static_cast<std::size_t>(directories);
  const std::size_t groups = (dirCount + kSubdirectoriesPerGroup) / (kSubdirectoriesPerGroup + 1);

  std::error_code error;
  std::filesystem::create_directories(root / "GEOWORKS" / "FONT", error);
  const std::filesystem::path docs = root / "DOCS";
  std::vector<std::filesystem::path> dirs;
  for (std::size_t i = 0; i < dirCount; ++i) {
    dirs.push_back(DirectoryPath(docs, i, groups));
    std::filesystem::create_directories(dirs.back(), error);
  }
  if (error || !Write(root / "GEOWORKS" / "FONT" / "FONTBUF", FontBuffer())) {
    std::fprintf(stderr, "velor_make_tree: cannot write below %s\n", argv[1]);
    return 1;
  }

  const std::string pool = Pool(kind == "adversarial");
  std::vector<std::string> records[2];
  for (const std::uint16_t font : kFonts) {
    records[0].push_back(RecordBytes(1, font));
    records[1].push_back(RecordBytes(2, font));
  }
  std::mt19937 random(5);
  long reported = 0;
  std::uint64_t bytes = 0;
  for (long i = 0; i < documents; ++i) {
    const std::size_t size = minSize + random() % (maxSize - minSize + 1);
    // Kinds and name forms vary within each directory too.
    const long mix = i + i / directories;
    const long kind = mix % 50;
    char name[64];
    if (mix % 4 == 3) {
      std::snprintf(name, sizeof name, "Letter to the editor %06ld.geo", i);
    } else {
      std::snprintf(name, sizeof name, "DOC%05ld.%03ld", i % 100000, i / 100000);
    }
    std::string content;
    if (kind == 49) {
      // No GeoWorks document: passed over after its header.
      content = pool.substr(random() % (kPoolSize - size), size);
    } else {
      GeosHeader header;
      header.version = kind % 2 == 0 ? 1 : 2;
      header.protocol = kind == 47 ? 1 : 0;
      header.headerNumber = static_cast<std::int16_t>(i % 1000);
      header.token = i % 3 == 0 ? "DP00" : "WP00";
      header.longName = "Benchmark document " + std::to_string(i);
      content = velor::testing::GeosHeaderBytes(header);
      content.append(pool, random() % (kPoolSize - size), size - content.size());
      for (std::size_t at = 512; at + 64 < size; at += kRecordEvery) {
        const std::size_t font =
            (static_cast<std::size_t>(i) + at / kRecordEvery) % std::size(kFonts);
        content.replace(at, 32, records[header.version - 1][font]);
      }
      ++reported;
    }
    const std::filesystem::path file = dirs[static_cast<std::size_t>(i) % dirCount] / name;
    if (!Write(file, content)) {
      std::fprintf(stderr, "velor_make_tree: cannot write %s\n", file.c_str());
      return 1;
    }
    bytes += content.size();
  }
  std::printf("%ld %llu\n", reported, static_cast<unsigned long long>(bytes));
  return 0;
}
