#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_limits.h"
#include "archive/linked_archive_api.h"
#include "disk/fat_volume.h"
#include "support/archive_writer.h"
#include "support/disk_images.h"
#include "support/temp_dir.h"

namespace velor {
namespace {

using testing::ArchiveFormat;
using testing::ArchiveItem;
using testing::WriteArchive;

MemoryByteSource SourceOf(const std::string& bytes, int depth = 0) {
  return MemoryByteSource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), depth);
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 7;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Read {
  ArchiveEntry entry;
  std::string bytes;
  int status = 0;
};

// Every entry with its bytes, read in one pass; `end` is the status that
// ended the pass.
std::vector<Read> ReadAll(ArchiveReader& reader, int& end) {
  std::vector<Read> reads;
  ArchiveEntry entry;
  while ((end = reader.Next(entry)) == kStatusOk) {
    Read read{entry, {}, 0};
    char piece[7000];
    std::size_t got = 0;
    while ((read.status = reader.Read(piece, sizeof piece, got)) == kStatusOk && got > 0) {
      read.bytes.append(piece, got);
    }
    reads.push_back(std::move(read));
  }
  return reads;
}

const std::vector<ArchiveItem> kItems = {
    {"GEOWORKS/", "", true},
    {"GEOWORKS/Long document name.000", Pattern(5000, 1)},
    {"GEOWORKS/DOCUMENT/WRITE.000", Pattern(1, 2)},
    {"EMPTY.TXT", ""},
    {"BIG.BIN", Pattern(300000, 3)},
};

struct Format {
  const char* name;
  ArchiveFormat format;
  bool keepsDirectories;
};

class ArchiveFormats : public ::testing::TestWithParam<Format> {};

// Every entry of every format reads back with its path, size, DOS date and
// bytes, and only once.
TEST_P(ArchiveFormats, ReadsEveryEntry) {
  const std::string bytes = WriteArchive(GetParam().format, kItems);
  if (bytes.empty()) GTEST_SKIP() << "libarchive cannot write " << GetParam().name << " here";
  MemoryByteSource source = SourceOf(bytes);
  ArchiveReader reader(LinkedArchiveApi());
  ASSERT_EQ(reader.Open(source), kStatusOk);
  int end = 0;
  std::vector<Read> reads = ReadAll(reader, end);
  EXPECT_EQ(end, kStatusEndOfFile);
  std::map<std::string, Read> byPath;
  for (const Read& read : reads) {
    std::string path = read.entry.path;
    if (read.entry.isDirectory && !path.empty() && path.back() != '/') path += '/';
    EXPECT_TRUE(byPath.emplace(path, read).second) << path;
  }
  for (const ArchiveItem& item : kItems) {
    SCOPED_TRACE(item.path);
    auto found = byPath.find(item.path);
    if (item.directory && !GetParam().keepsDirectories && found == byPath.end()) continue;
    ASSERT_NE(found, byPath.end());
    const Read& read = found->second;
    EXPECT_EQ(read.status, kStatusOk);
    EXPECT_EQ(read.entry.isDirectory, item.directory);
    EXPECT_EQ(read.bytes, item.bytes);
    if (!item.directory) {
      EXPECT_EQ(read.entry.size, item.bytes.size());
    }
    EXPECT_EQ(read.entry.mtime, item.mtime);
    EXPECT_EQ(read.entry.dosDate, (14 << 9) | (3 << 5) | 14);
    EXPECT_EQ(read.entry.dosTime, (10 << 11) | (20 << 5) | 15);
    EXPECT_FALSE(read.entry.unsafePath);
  }
  EXPECT_LE(reader.Expanded(), reader.Budget());
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveFormats,
    ::testing::Values(Format{"zip", {"zip", "", "", ""}, true},
                      Format{"sevenzip", {"7zip", "", "", ""}, true},
                      Format{"tar", {"paxr", "", "", ""}, true},
                      Format{"targz", {"paxr", "gzip", "", ""}, true},
                      Format{"tarbz2", {"paxr", "bzip2", "", ""}, true},
                      Format{"tarxz", {"paxr", "xz", "", ""}, true},
                      Format{"isojoliet", {"iso9660", "", "iso9660:!rockridge", ""}, false}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

// Names that lead out of the container are flagged and kept as stored.
TEST(ArchiveNames, FlagsNamesThatLeadOutside) {
  struct Case {
    const char* path;
    bool unsafe;
  };
  const Case cases[] = {{"../up.000", true}, {"a/../../up.000", true},
                        {"/etc/x", true},    {"\\dos\\x", true},
                        {"C:/x.000", true},  {"c:x", true},
                        {"a\\..\\b", true},  {"a/b..c/d.000", false},
                        {"..x/y", false},    {"GEOWORKS/DOC.000", false},
                        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsUnsafeArchivePath(c.path), c.unsafe) << c.path;
  std::vector<ArchiveItem> items;
  // ZIP writers turn '\' into '/', so the round trip keeps to '/'.
  for (const Case& c : cases) {
    if (c.path[0] != '\0' && std::string_view(c.path).find('\\') == std::string_view::npos) {
      items.push_back({c.path, "x"});
    }
  }
  for (const char* format : {"zip", "paxr"}) {
    SCOPED_TRACE(format);
    const std::string bytes = WriteArchive({format, "", "", ""}, items);
    ASSERT_FALSE(bytes.empty());
    MemoryByteSource source = SourceOf(bytes);
    ArchiveReader reader(LinkedArchiveApi());
    ASSERT_EQ(reader.Open(source), kStatusOk);
    int end = 0;
    std::vector<Read> reads = ReadAll(reader, end);
    ASSERT_EQ(reads.size(), items.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].entry.path, items[i].path);
      EXPECT_EQ(reads[i].entry.unsafePath, IsUnsafeArchivePath(items[i].path)) << items[i].path;
      EXPECT_EQ(reads[i].bytes, "x");
    }
  }
}

TEST(ArchiveDates, DosDateAndTimeFromUnixSeconds) {
  struct Case {
    std::int64_t seconds;
    std::uint16_t date;
    std::uint16_t time;
  };
  const Case cases[] = {
      {763640430, (14 << 9) | (3 << 5) | 14, (10 << 11) | (20 << 5) | 15},
      {315532800, (0 << 9) | (1 << 5) | 1, 0},    // 1980-01-01
      {0, (0 << 9) | (1 << 5) | 1, 0},            // before 1980: its start
      {951782400, (20 << 9) | (2 << 5) | 29, 0},  // 2000-02-29
      {4354819199LL, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {9999999999LL, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    DosDateTimeFromUnix(c.seconds, date, time);
    EXPECT_EQ(date, c.date) << c.seconds;
    EXPECT_EQ(time, c.time) << c.seconds;
  }
}

// An entry's DOS date and time are its time moved by the local offset the
// reader was given (as a host file's date is its local time), UTC without
// one; across midnight the date moves too.
TEST(ArchiveDates, EntriesTakeTheLocalOffset) {
  const std::vector<ArchiveItem> items = {{"LATE.000", "x", false, 763689570}};  // 23:59:30
  struct Case {
    ArchiveReader::LocalOffset offset;
    std::uint16_t date;
    std::uint16_t time;
  };
  const Case cases[] = {
      {nullptr, (14 << 9) | (3 << 5) | 14, (23 << 11) | (59 << 5) | 15},
      {[](std::int64_t) -> std::int64_t { return 3600; }, (14 << 9) | (3 << 5) | 15,
       (0 << 11) | (59 << 5) | 15},
  };
  for (const char* format : {"zip", "7zip", "paxr"}) {
    SCOPED_TRACE(format);
    const std::string bytes = WriteArchive({format, "", "", ""}, items);
    ASSERT_FALSE(bytes.empty());
    for (const Case& c : cases) {
      MemoryByteSource source = SourceOf(bytes);
      ArchiveReader reader(LinkedArchiveApi());
      reader.SetLocalOffset(c.offset);
      ASSERT_EQ(reader.Open(source), kStatusOk);
      ArchiveEntry entry;
      ASSERT_EQ(reader.Next(entry), kStatusOk);
      EXPECT_EQ(entry.dosDate, c.date);
      EXPECT_EQ(entry.dosTime, c.time);
    }
  }
}

// An archive that expands past its budget stops with kArchiveBomb, whether
// its entries are read or only passed over.
TEST(ArchiveBounds, CompressionBombStopsAtTheBudget) {
  const std::string zeros(std::size_t{64} << 20, '\0');
  for (const ArchiveFormat& format :
       {ArchiveFormat{"zip", "", "", ""}, ArchiveFormat{"paxr", "gzip", "", ""}}) {
    SCOPED_TRACE(format.format);
    const std::string bytes = WriteArchive(format, {{"A.BIN", zeros}, {"B.BIN", zeros}});
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size() * kArchiveExpansionRatio, kArchiveSmallBudget * 2);
    MemoryByteSource source = SourceOf(bytes);
    ArchiveReader reader(LinkedArchiveApi());
    ASSERT_EQ(reader.Open(source), kStatusOk);
    EXPECT_EQ(reader.Budget(), ArchiveExpansionBudget(bytes.size()));
    int end = 0;
    std::vector<Read> reads = ReadAll(reader, end);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front().status, kArchiveBomb);
    EXPECT_LE(reads.front().bytes.size(), reader.Budget());
    EXPECT_GT(reads.front().bytes.size(), reader.Budget() - 64 * 1024);
    // Passed over, without reading the data: the tar stream still expands.
    ASSERT_EQ(reader.Rewind(), kStatusOk);
    ArchiveEntry entry;
    int status = kStatusOk;
    while ((status = reader.Next(entry)) == kStatusOk) {
    }
    if (format.filter == "gzip") {
      EXPECT_EQ(status, kArchiveBomb);
    }
  }
  EXPECT_EQ(ArchiveExpansionBudget(1000), kArchiveSmallBudget);
  EXPECT_EQ(ArchiveExpansionBudget(1 << 20), std::uint64_t{100} << 20);
  EXPECT_EQ(ArchiveExpansionBudget(std::uint64_t{1} << 40), kArchiveTotalBudget);
}

// Damaged archives: each gives a status, never a crash or a hang, and what
// reads before the damage is right.
TEST(ArchiveBounds, DamagedArchivesGiveAStatus) {
  for (const char* format : {"zip", "7zip", "paxr"}) {
    SCOPED_TRACE(format);
    const std::string good =
        WriteArchive({format, std::string(format) == "paxr" ? "gzip" : "", "", ""},
                     {{"A.000", Pattern(20000, 4)}, {"B.000", Pattern(30000, 5)}});
    ASSERT_FALSE(good.empty());
    // Whether the damage must show: tar holds no checksum of its data (and
    // a gzip trailer after the tar's end is never read), and a ZIP cut in
    // its end record still reads from its local headers.
    const bool checksummed = std::string(format) != "paxr";
    struct Variant {
      const char* name;
      std::string bytes;
      bool mustShow;
    };
    std::string flipped = good;
    for (std::size_t at = good.size() / 4; at < good.size() / 2; at += 97) flipped[at] ^= 0x5A;
    const Variant variants[] = {
        {"cut in half", good.substr(0, good.size() / 2), true},
        {"cut at the end", good.substr(0, good.size() - 30), std::string(format) != "zip"},
        {"bytes changed inside", flipped, checksummed},
        {"only the first bytes", good.substr(0, 40), true},
    };
    for (const Variant& variant : variants) {
      SCOPED_TRACE(variant.name);
      MemoryByteSource source = SourceOf(variant.bytes);
      ArchiveReader reader(LinkedArchiveApi());
      const int open = reader.Open(source);
      if (open != kStatusOk) {
        EXPECT_TRUE(open == kContainerNotRecognised || open == kArchiveDamaged) << open;
        continue;
      }
      int end = 0;
      std::vector<Read> reads = ReadAll(reader, end);
      bool damaged = end != kStatusEndOfFile;
      for (const Read& read : reads) {
        if (read.status != kStatusOk) {
          EXPECT_EQ(read.status, kArchiveDamaged);
          damaged = true;
        } else if (read.entry.path == "A.000" && variant.mustShow) {
          EXPECT_EQ(read.bytes, Pattern(20000, 4));
        } else if (read.entry.path == "B.000" && variant.mustShow) {
          EXPECT_EQ(read.bytes, Pattern(30000, 5));
        }
      }
      if (variant.mustShow) {
        EXPECT_TRUE(damaged);
      }
    }
  }
}

// An encrypted entry is flagged and its reading gives kArchiveEncrypted.
TEST(ArchiveBounds, EncryptedEntriesGiveTheirStatus) {
  const std::string bytes = WriteArchive({"zip", "", "zip:encryption=zipcrypt", "secret"},
                                         {{"SECRET.000", Pattern(3000, 6)}});
  if (bytes.empty()) GTEST_SKIP() << "this libarchive writes no encrypted ZIP";
  MemoryByteSource source = SourceOf(bytes);
  ArchiveReader reader(LinkedArchiveApi());
  ASSERT_EQ(reader.Open(source), kStatusOk);
  int end = 0;
  std::vector<Read> reads = ReadAll(reader, end);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(reads[0].entry.encrypted);
  EXPECT_EQ(reads[0].status, kArchiveEncrypted);
  EXPECT_TRUE(reads[0].bytes.empty());
  ArchiveEntrySource entry;
  EXPECT_EQ(entry.Open(reader, 0), kArchiveEncrypted);
}

// An entry as a byte source: a small one from memory, a large one by
// streaming, both giving the entry's bytes at any offset, backwards too.
TEST(ArchiveEntrySources, ReadAtAnyOffset) {
  const std::string large = Pattern(kArchiveHeldInMemory + 300000, 7);
  const std::string small = Pattern(100000, 8);
  const std::string bytes =
      WriteArchive({"paxr", "gzip", "", ""}, {{"SMALL", small}, {"LARGE", large}});
  ASSERT_FALSE(bytes.empty());
  MemoryByteSource source = SourceOf(bytes);
  ArchiveReader reader(LinkedArchiveApi());
  ASSERT_EQ(reader.Open(source), kStatusOk);
  for (std::size_t index : {1u, 0u}) {
    const std::string& expected = index == 0 ? small : large;
    SCOPED_TRACE(index);
    ArchiveEntrySource entry;
    ASSERT_EQ(entry.Open(reader, index), kStatusOk);
    ASSERT_EQ(entry.Size(), expected.size());
    EXPECT_EQ(entry.Depth(), 1);
    const std::pair<std::uint64_t, std::size_t> reads[] = {
        {expected.size() - 1000, 5000}, {0, 100}, {50000, 40000}, {10, 10}, {expected.size(), 4}};
    for (const auto& [offset, size] : reads) {
      std::string got(size, '\0');
      std::size_t n = 0;
      ASSERT_EQ(entry.ReadAt(offset, got.data(), size, n), kStatusOk);
      EXPECT_EQ(got.substr(0, n), expected.substr(offset, size)) << offset;
      // Another use of the reader in between moves it; the entry seeks back.
      ArchiveEntry other;
      ASSERT_EQ(reader.SeekEntry(1 - index, other), kStatusOk);
    }
  }
}

// `zip` without the central directory record of `name` (its local header
// and data stay where they are, as a tool that deletes in place leaves
// them).
std::string DropFromCentralDirectory(const std::string& zip, const std::string& name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(zip.data());
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return "";
  const std::uint32_t start = Le32(bytes + end + 16);
  std::string directory;
  std::uint16_t kept = 0;
  for (std::size_t at = start; at < end;) {
    const std::size_t size =
        46 + Le16(bytes + at + 28) + Le16(bytes + at + 30) + Le16(bytes + at + 32);
    if (zip.compare(at + 46, Le16(bytes + at + 28), name) != 0) {
      directory += zip.substr(at, size);
      ++kept;
    }
    at += size;
  }
  std::string tail = zip.substr(end);
  for (int field : {8, 10}) {
    tail[field] = static_cast<char>(kept & 0xFF);
    tail[field + 1] = static_cast<char>(kept >> 8);
  }
  const auto size = static_cast<std::uint32_t>(directory.size());
  for (int i = 0; i < 4; ++i) tail[12 + i] = static_cast<char>(size >> (8 * i));
  return zip.substr(0, start) + directory + tail;
}

// Entries read in any order give their own bytes, whatever the walk's
// order against the stored one. A ZIP reads an entry behind the pass by a
// pass from the entry's own header, so reading every entry backwards
// costs a few moves an entry, not a pass over all the entries before it.
TEST(ArchiveEntrySources, EntriesReadInAnyOrder) {
  std::vector<ArchiveItem> items;
  for (unsigned i = 0; i < 40; ++i) {
    // Compressible and random entries.
    std::string bytes = i % 3 == 0 ? std::string(3000 + i * 97, static_cast<char>('a' + i % 26))
                                   : Pattern(1000 + i * 211, 20 + i);
    items.push_back({"DIR" + std::to_string(i % 4) + "/ENTRY" + std::to_string(i) + ".000", bytes});
  }
  // In the deflated ZIP one entry past the bound held in memory, streamed.
  std::vector<ArchiveItem> withLarge = items;
  withLarge[17].bytes = Pattern(kArchiveHeldInMemory + 5000, 99);
  const std::string deflated = WriteArchive({"zip", "", "", ""}, withLarge);
  ASSERT_FALSE(deflated.empty());
  std::vector<ArchiveItem> listed = items;
  listed.erase(listed.begin() + 5);
  const std::string dropped =
      DropFromCentralDirectory(WriteArchive({"zip", "", "", ""}, items), items[5].path);
  ASSERT_FALSE(dropped.empty());
  struct Case {
    const char* name;
    std::string bytes;
    const std::vector<ArchiveItem>* items;
    bool boundedMoves;
  };
  const Case cases[] = {
      {"zip", deflated, &withLarge, true},
      // Stored with the sizes behind the data: read by a pass from the start.
      {"zip stored", WriteArchive({"zip", "", "zip:compression=store", ""}, items), &items, false},
      // A local header between two listed entries that the central
      // directory does not list: never read as the entry after it.
      {"zip with an entry left out of its directory", dropped, &listed, false},
      {"7z", WriteArchive({"7zip", "", "", ""}, items), &items, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ArchiveItem>& expected = *c.items;
    ASSERT_FALSE(c.bytes.empty());
    MemoryByteSource source = SourceOf(c.bytes);
    ArchiveReader reader(LinkedArchiveApi());
    ASSERT_EQ(reader.Open(source), kStatusOk);
    int end = 0;
    std::vector<std::size_t> order;
    {
      ArchiveEntry entry;
      while ((end = reader.Next(entry)) == kStatusOk) {
        ASSERT_EQ(entry.path, expected[order.size()].path);
        order.push_back(entry.index);
      }
      ASSERT_EQ(end, kStatusEndOfFile);
      ASSERT_EQ(order.size(), expected.size());
    }
    // Backwards, forwards from the middle, then every fourth from each
    // start (as a walk visits the directories of an archive in another
    // order than they are stored), then one entry twice.
    std::vector<std::size_t> visits(order.rbegin(), order.rend());
    visits.insert(visits.end(), order.begin() + 2, order.end());
    for (std::size_t first = 0; first < 4; ++first) {
      for (std::size_t i = first; i < order.size(); i += 4) visits.push_back(i);
    }
    visits.push_back(9);
    visits.push_back(9);
    const std::uint64_t movesBefore = reader.Moves();
    for (const std::size_t index : visits) {
      SCOPED_TRACE(index);
      const std::string& bytes = expected[index].bytes;
      ArchiveEntrySource entry;
      ASSERT_EQ(entry.Open(reader, index), kStatusOk);
      ASSERT_EQ(entry.Size(), bytes.size());
      // The end first, then the start: a streamed entry goes back.
      const std::size_t tail = std::min<std::size_t>(bytes.size(), 700);
      std::string got(bytes.size(), '\0');
      std::size_t n = 0;
      ASSERT_EQ(entry.ReadAt(bytes.size() - tail, got.data() + bytes.size() - tail, tail, n),
                kStatusOk);
      ASSERT_EQ(n, tail);
      ASSERT_EQ(entry.ReadAt(0, got.data(), bytes.size() - tail, n), kStatusOk);
      ASSERT_EQ(n, bytes.size() - tail);
      ASSERT_TRUE(got == bytes);
    }
    if (c.boundedMoves) {
      EXPECT_LE(reader.Moves() - movesBefore, 4 * visits.size());
      EXPECT_GT(reader.EntryPasses(), 0u);
    }
  }
}

// A container inside a container: a FAT floppy inside a ZIP reads through
// the entry's byte source, and a source nested three deep is refused.
TEST(ArchiveEntrySources, ReadsAFloppyInsideAZip) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  testing::TempDir dir;
  testing::WriteHostFile(dir.Host("doc"), Pattern(9000, 9));
  ASSERT_TRUE(testing::Shell("mkfs.fat -C img 1440 && mcopy -i img doc ::/DOC.000", dir.path()));
  const std::string floppy = testing::ReadHostFile(dir.Host("img"));
  const std::string zip = WriteArchive({"zip", "", "", ""}, {{"disks/floppy.img", floppy}});
  ASSERT_FALSE(zip.empty());
  MemoryByteSource source = SourceOf(zip);
  ArchiveReader reader(LinkedArchiveApi());
  ASSERT_EQ(reader.Open(source), kStatusOk);
  ArchiveEntrySource entry;
  ASSERT_EQ(entry.Open(reader, 0), kStatusOk);
  FatVolume volume;
  ASSERT_EQ(volume.Open(entry), kStatusOk);
  FatEntry file;
  FatDirectory parent;
  ASSERT_EQ(volume.Lookup("DOC.000", file, parent), kStatusOk);
  FatFile doc;
  ASSERT_EQ(doc.Open(volume, file), kStatusOk);
  EXPECT_EQ(doc.Depth(), 2);
  std::string bytes(9000, '\0');
  std::size_t got = 0;
  ASSERT_EQ(doc.ReadAt(0, bytes.data(), bytes.size(), got), kStatusOk);
  EXPECT_EQ(bytes, Pattern(9000, 9));

  MemoryByteSource deep = SourceOf(zip, kMaxContainerDepth);
  ArchiveReader refused(LinkedArchiveApi());
  EXPECT_EQ(refused.Open(deep), kContainerTooDeep);
  MemoryByteSource allowed = SourceOf(zip, kMaxContainerDepth - 1);
  EXPECT_EQ(refused.Open(allowed), kStatusOk);
}

TEST(ArchiveBounds, NotAnArchive) {
  const std::string text(5000, 'x');
  MemoryByteSource source = SourceOf(text);
  ArchiveReader reader(LinkedArchiveApi());
  EXPECT_EQ(reader.Open(source), kContainerNotRecognised);
  ArchiveEntry entry;
  EXPECT_EQ(reader.Next(entry), kArchiveDamaged);
}

}  // namespace
}  // namespace velor
