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
// eleven, so that single pattern bytes match everywhere. The kind "tiny"
// makes documents of 600 bytes to 1 KiB, for trees whose size in files and
// directories matters, not in bytes.
//
// The kind "reallike" makes a tree like a real collection of published
// GeoWorks documents: version-2 VM files that the structure reader walks
// (a character-attribute element array, an object heap with a text object,
// a huge array of text runs, a graphics string, and blocks of text heaps
// filling the rest), of which one file in six is over 64 KiB (66 to 216
// KiB, or, for every tenth of them, a copy of one of the two large real
// documents of <corpus>, when given), and those files hold about two
// thirds of the bytes; the others are 2 to 40 KiB. One file in fifty is no
// GeoWorks document. Four files go into each directory, and the
// directories form a tree at most six levels deep. The kind "deep" puts
// tiny documents into that tree.
//
//   velor_make_tree <directory> <documents> [<directories>
//                   [mixed|small|adversarial|tiny|reallike|deep [<corpus>]]]
//
// For "reallike" and "deep", <directories> is ignored (one directory for
// every four documents). Writes <directory>/GEOWORKS/FONT/FONTBUF and
// <directory>/DOCS/..., and prints the number of documents a run reports,
// the bytes written, the number of files over 64 KiB and their bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/geos_fixture.h"
#include "support/vm_fixture.h"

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

// The directories of a tree at most kMaxDepth levels deep: the smallest
// branching that holds `count` directories within that depth, numbered
// level by level, so that every parent comes before its children. Every
// second name is a long host name.
constexpr std::size_t kMaxDepth = 6;
std::vector<std::filesystem::path> TreePaths(const std::filesystem::path& docs, std::size_t count) {
  std::size_t branching = 2;
  for (;; ++branching) {
    std::size_t total = 0;
    std::size_t level = 1;
    for (std::size_t depth = 0; depth < kMaxDepth; ++depth) {
      level *= branching;
      total += level;
    }
    if (total >= count) break;
  }
  std::vector<std::filesystem::path> paths;
  for (std::size_t i = 0; i < count; ++i) {
    char name[64];
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "FOLDER%zu", i);
    } else {
      std::snprintf(name, sizeof name, "Project folder %zu", i);
    }
    paths.push_back((i < branching ? docs : paths[(i - branching) / branching]) / name);
  }
  return paths;
}

bool ReadWhole(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

// A version-2 VM document of about `size` bytes with every structure the
// structure reader walks, its filler text taken from `pool` at `from`.
std::string VmDocument(std::size_t size, long index, const std::string& pool, std::size_t from) {
  using namespace velor::testing;
  const auto font = [&](long k) {
    return kFonts[static_cast<std::size_t>(index + k) % std::size(kFonts)];
  };
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(CharAttrArrayChunk({CharAttr({.font = font(0), .references = 3}),
                                     CharAttr({.font = font(1), .style = 1}),
                                     CharAttr({.font = font(2), .pointSize = 18}),
                                     CharAttr({.font = font(3), .references = 0})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  HeapBuilder objects(2);
  objects.AddChunk(RunArrayChunk(attrBlock, 0, {Run(0, 0), Run(40, 1)}));
  const std::uint16_t text = objects.AddChunk(pool.substr(from, 200));
  const std::uint16_t record = objects.AddChunk(CharAttr({.font = font(4)}));
  objects.AddChunk(TextObject(text, record), true);
  vm.AddBlock(objects.Bytes());
  vm.AddHugeArray(5, Word(attrBlock), {{Run(0, 0), Run(10, 2)}, {Run(90, 1), EndRun()}});
  vm.AddHugeArray(0, "", {{SetFontOp(font(5)), TextFieldOp({{"Title", font(6)}})}});
  // Text heaps of 1 to 4 KiB fill the rest, as the text of a long
  // document fills its blocks.
  std::size_t total = 2048;
  std::size_t at = from;
  for (long k = 0; total < size; ++k) {
    const std::size_t piece = std::min<std::size_t>(
        1024 + static_cast<std::size_t>(index * 7 + k * 131) % 3072, size - total + 64);
    HeapBuilder heap;
    heap.AddChunk(pool.substr(at % (kPoolSize - piece), piece));
    vm.AddBlock(heap.Bytes());
    total += piece + 48;
    at += piece;
  }
  GeosHeader header;
  header.token = index % 3 == 0 ? "DP00" : "WP00";
  header.headerNumber = static_cast<std::int16_t>(index % 1000);
  header.longName = "Published document " + std::to_string(index);
  return vm.Build(header);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    std::fprintf(stderr,
                 "usage: velor_make_tree <directory> <documents> [<directories> "
                 "[mixed|small|adversarial|tiny|reallike|deep [<corpus>]]]\n");
    return 2;
  }
  const std::string kind = argc >= 5 ? argv[4] : "mixed";
  if (kind != "mixed" && kind != "small" && kind != "adversarial" && kind != "tiny" &&
      kind != "reallike" && kind != "deep") {
    std::fprintf(stderr, "velor_make_tree: unknown kind %s\n", kind.c_str());
    return 2;
  }
  const bool tiny = kind == "tiny" || kind == "deep";
  const bool reallike = kind == "reallike";
  const bool tree = reallike || kind == "deep";
  const std::size_t minSize = kind == "small"         ? 1 << 10
                              : kind == "adversarial" ? 64 << 10
                              : tiny                  ? 600
                                                      : kMinSize;
  const std::size_t maxSize = kind == "small"         ? 8 << 10
                              : kind == "adversarial" ? 64 << 10
                              : tiny                  ? 1 << 10
                                                      : kMaxSize;
  const std::filesystem::path root = argv[1];
  const long documents = std::strtol(argv[2], nullptr, 10);
  const long directories = tree        ? (documents + 3) / 4
                           : argc >= 4 ? std::strtol(argv[3], nullptr, 10)
                                       : 500;
  if (documents < 1 || directories < 1) {
    std::fprintf(stderr, "velor_make_tree: documents and directories must be positive\n");
    return 2;
  }
  // The two large real documents, copied into the tree as they are.
  std::vector<std::string> large;
  if (reallike && argc == 6) {
    for (const char* name : {"fonts_an.000", "BORDERS_.000"}) {
      std::string bytes;
      if (!ReadWhole(std::filesystem::path(argv[5]) / name, bytes) || bytes.empty()) {
        std::fprintf(stderr, "velor_make_tree: cannot read %s in %s\n", name, argv[5]);
        return 1;
      }
      large.push_back(std::move(bytes));
    }
  }
  const auto dirCount = static_cast<std::size_t>(directories);
  const std::size_t groups = (dirCount + kSubdirectoriesPerGroup) / (kSubdirectoriesPerGroup + 1);

  std::error_code error;
  std::filesystem::create_directories(root / "GEOWORKS" / "FONT", error);
  const std::filesystem::path docs = root / "DOCS";
  std::vector<std::filesystem::path> dirs;
  if (tree) {
    dirs = TreePaths(docs, dirCount);
  } else {
    for (std::size_t i = 0; i < dirCount; ++i) dirs.push_back(DirectoryPath(docs, i, groups));
  }
  for (const std::filesystem::path& dir : dirs) std::filesystem::create_directories(dir, error);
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
  long largeFiles = 0;
  std::uint64_t largeBytes = 0;
  for (long i = 0; i < documents; ++i) {
    std::size_t size = minSize + random() % (maxSize - minSize + 1);
    // Kinds and name forms vary within each directory too.
    const long mix = tree ? i : i + i / directories;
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
    } else if (reallike) {
      // One in six over 64 KiB, every tenth of them a real one.
      const long big = i % 6 == 5 ? i / 6 : -1;
      if (big >= 0 && big % 10 == 9 && !large.empty()) {
        content = large[static_cast<std::size_t>(big / 10) % large.size()];
      } else {
        size = big >= 0 ? (66 << 10) + random() % (150 << 10) : (2 << 10) + random() % (38 << 10);
        content = VmDocument(size, i, pool, random() % kPoolSize);
      }
      ++reported;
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
    const std::size_t dir =
        tree ? static_cast<std::size_t>(i / 4) : static_cast<std::size_t>(i) % dirCount;
    const std::filesystem::path file = dirs[dir] / name;
    if (!Write(file, content)) {
      std::fprintf(stderr, "velor_make_tree: cannot write %s\n", file.c_str());
      return 1;
    }
    bytes += content.size();
    if (content.size() > (64 << 10)) {
      ++largeFiles;
      largeBytes += content.size();
    }
  }
  std::printf("%ld %llu %ld %llu\n", reported, static_cast<unsigned long long>(bytes), largeFiles,
              static_cast<unsigned long long>(largeBytes));
  return 0;
}
