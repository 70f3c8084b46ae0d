#include "docscan/font_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "docscan/document.h"
#include "support/font_collector.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::GeosDocument;
using testing::GeosHeader;
using testing::TempDir;
using testing::TestPlatform;

using Collector = testing::FontCollector;

struct ScanResult {
  int status = 0;
  std::vector<std::uint16_t> ids;
};

// Writes `bytes` as DOC.000 and scans it as `kind`, through the large
// window or, when the platform refuses it, the two-block window.
ScanResult Scan(const std::string& bytes, int kind, bool largeWindow = true,
                std::size_t limit = SIZE_MAX) {
  TempDir dir;
  dir.WriteFile("DOC.000", bytes);
  TestPlatform platform(dir.path());
  if (!largeWindow) platform.refuseTables = {1};
  BlockWindow window(platform);
  Collector collector(limit);
  ScanResult result;
  result.status = ScanFontIds(platform, "", FixedText<12>("DOC.000"), kind, collector, window);
  result.ids = collector.ids;
  return result;
}

// The record patterns written out once more, byte by byte, as the scan must
// see them: a reference scan to hold the fast one against.
struct Condition {
  std::size_t offset;
  bool equal;  // the byte must be one of `values`, or none of them
  std::uint8_t values[3];
  std::size_t count;
};
const Condition kV1Conditions[] = {{0, true, {0x00, 0x01}, 2}, {4, true, {0}, 1},
                                   {5, true, {0}, 1},          {7, true, {0}, 1},
                                   {8, true, {0}, 1},          {9, true, {0}, 1},
                                   {12, true, {0}, 1},         {13, true, {0x0A, 0x0C, 0x18}, 3},
                                   {14, true, {0}, 1}};
const Condition kV2Conditions[] = {
    {0, false, {0x00, 0x04}, 2}, {1, true, {0}, 1},     {2, true, {0}, 1},
    {3, true, {0}, 1},           {4, true, {0}, 1},     {7, true, {0}, 1},
    {9, true, {0}, 1},           {17, true, {0x64}, 1}, {18, true, {0x64}, 1},
    {19, true, {0}, 1},          {20, true, {0}, 1},    {21, true, {0x19}, 1},
    {22, true, {0}, 1},          {23, true, {0}, 1},    {24, true, {0x0F}, 1},
    {25, true, {0}, 1},          {26, true, {0}, 1},    {28, true, {0x59}, 1},
    {29, true, {0}, 1},          {30, true, {0}, 1},    {31, true, {0}, 1}};

// Scans the first `scanned` blocks of `file` (all its complete blocks when
// SIZE_MAX); bytes behind the last complete block read as zero.
std::vector<std::uint16_t> ReferenceScan(const std::string& file, int kind,
                                         std::size_t scanned = SIZE_MAX) {
  const std::size_t complete = file.size() / 256;
  const std::size_t blocks = std::min(scanned, complete);
  const auto byte = [&](std::size_t i) -> std::uint8_t {
    return i < complete * 256 ? static_cast<std::uint8_t>(file[i]) : 0;
  };
  const std::size_t idAt = kind == 1 ? 10 : 5;
  const std::size_t step = kind == 1 ? 14 : 32;
  std::vector<std::uint16_t> ids;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::size_t p = b * 256;
    while (p < (b + 1) * 256) {
      bool match = true;
      const auto test = [&](const Condition& c) {
        const std::uint8_t v = byte(p + c.offset);
        bool among = false;
        for (std::size_t i = 0; i < c.count; ++i) among = among || v == c.values[i];
        match = match && among == c.equal;
      };
      if (kind == 1) {
        for (const Condition& c : kV1Conditions) test(c);
      } else {
        for (const Condition& c : kV2Conditions) test(c);
      }
      const auto id = static_cast<std::uint16_t>(byte(p + idAt) | (byte(p + idAt + 1) << 8));
      if (match && id != 0) {
        ids.push_back(id);
        p += step;
      } else {
        p += 1;
      }
    }
  }
  return ids;
}

struct EdgeCase {
  const char* what;
  int version;
  std::size_t size;
  std::vector<std::pair<std::size_t, std::uint16_t>> records;
  std::vector<std::uint16_t> expected;
};

TEST(ScanFontIds, FindsRecordsAsTheBlocksAllow) {
  const EdgeCase cases[] = {
      {"v2 record in the header block", 2, 512, {{140, 0x0123}}, {0x0123}},
      {"v1 record", 1, 512, {{300, 0x2A01}}, {0x2A01}},
      {"v2 at block offset 250 reaches into the next block; that block is still scanned from "
       "its first byte",
       2,
       1024,
       {{250, 0x1111}, {256 + 40, 0x2222}},
       {0x1111, 0x2222}},
      {"v1 at block offset 250; a record 10 bytes on, in the next block, is found because the "
       "step does not carry",
       1,
       1024,
       {{250, 0x3300}, {260, 0x4444}},
       {0x3300, 0x4444}},
      {"two v2 records 28 bytes apart: the step passes over the second",
       2,
       1024,
       {{300, 0x0500}, {328, 0x0600}},
       {0x0500}},
      {"two v1 records 10 bytes apart: the step passes over the second",
       1,
       1024,
       {{300, 0x0700}, {310, 0x0800}},
       {0x0700}},
      {"v2 identifier 0 is passed over and the scan goes on at the next byte",
       2,
       1024,
       {{300, 0x0000}, {328, 0x0900}},
       {0x0900}},
      {"v1 identifier 0 is passed over and the scan goes on at the next byte",
       1,
       1024,
       {{300, 0x0000}, {310, 0x0901}},
       {0x0901}},
      {"the same identifier twice is reported twice",
       2,
       1024,
       {{300, 0x0A0A}, {400, 0x0A0A}},
       {0x0A0A, 0x0A0A}},
      {"a document of 1,000 bytes is scanned over its first 768 bytes",
       2,
       1000,
       {{700, 0x0B0B}, {740, 0x0C0C}},
       {0x0B0B}},
      {"a document without a complete block yields nothing", 2, 200, {{130, 0x0D0D}}, {}},
      {"v2 within the last 28 bytes of the last block needs bytes beyond it",
       2,
       768,
       {{512 + 227, 0x0E0E}},
       {0x0E0E}},
      {"v2 within the last 28 bytes of the last block is not found",
       2,
       768,
       {{512 + 228, 0x0F0F}},
       {}},
      {"v1 whose last zero lies beyond the last block is found",
       1,
       768,
       {{512 + 242, 0x1010}},
       {0x1010}},
      {"v1 whose kind byte lies beyond the last block is not found",
       1,
       768,
       {{512 + 243, 0x1212}},
       {}},
  };
  for (const EdgeCase& c : cases) {
    GeosDocument doc({.version = c.version}, c.size);
    for (const auto& [offset, id] : c.records) doc.PutRecord(offset, id);
    std::string bytes = doc.bytes();
    // Records placed past the requested size are cut off with the document.
    bytes.resize(c.size);
    for (bool large : {true, false}) {
      const ScanResult result = Scan(bytes, c.version, large);
      EXPECT_EQ(result.status, 0) << c.what;
      EXPECT_EQ(result.ids, c.expected) << c.what << (large ? "" : " (small window)");
      EXPECT_EQ(ReferenceScan(bytes, c.version), c.expected) << c.what << " (reference)";
    }
  }
}

// Bytes of a final partial piece are not part of the scan: they read as
// zero, not as what the file holds there.
TEST(ScanFontIds, ReadsZerosInsteadOfThePartialLastPiece) {
  GeosDocument v1({.version = 1}, 512 + 10);
  v1.PutRecord(256 + 242, 0x1313).Set(512, 0xFF);  // byte 14 of the record
  EXPECT_EQ(Scan(v1.bytes(), 1).ids, std::vector<std::uint16_t>{0x1313});

  GeosDocument v2({.version = 2}, 512 + 40);
  v2.PutRecord(256 + 227, 0x1414).Set(512, 0x77);  // byte 29 of the record
  EXPECT_EQ(Scan(v2.bytes(), 2).ids, std::vector<std::uint16_t>{0x1414});
}

TEST(ScanFontIds, ConsumerStopsTheScanAtOnce) {
  GeosDocument doc({.version = 2}, 4096);
  for (std::size_t i = 0; i < 10; ++i)
    doc.PutRecord(300 + 256 * i, static_cast<std::uint16_t>(i + 1));
  const ScanResult result = Scan(doc.bytes(), 2, true, 3);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.ids, (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST(ScanFontIds, OtherKindsFindNothing) {
  GeosDocument doc({.version = 2}, 1024);
  doc.PutRecord(300, 0x1515);
  EXPECT_TRUE(Scan(doc.bytes(), kKindV1NotUpdated).ids.empty());
  // The v2 record is no v1 record.
  EXPECT_TRUE(Scan(doc.bytes(), 1).ids.empty());
}

TEST(ScanFontIds, MissingDocumentGivesItsStatus) {
  TempDir dir;
  TestPlatform platform(dir.path());
  BlockWindow window(platform);
  Collector collector;
  EXPECT_EQ(ScanFontIds(platform, "", FixedText<12>("GONE.000"), 2, collector, window),
            kStatusNotFound);
}

// The scan over the first `scanned` blocks of `bytes` (all its complete
// blocks when SIZE_MAX) in memory at `width`. Behind them lie the bytes
// that follow in `bytes`, as in a window onto a longer document, and 32
// zero bytes behind the last complete block.
std::vector<std::uint16_t> ScanInMemory(const std::string& bytes, int kind, ScanWidth width,
                                        std::size_t scanned = SIZE_MAX) {
  const std::size_t complete = bytes.size() / 256;
  const std::size_t blocks = std::min(scanned, complete);
  std::string padded = bytes.substr(0, complete * 256);
  padded.append(32, '\0');
  Collector collector;
  EXPECT_TRUE(ScanFontBlocks(reinterpret_cast<const std::uint8_t*>(padded.data()), blocks, kind,
                             collector, width));
  return collector.ids;
}

// Buffers built to trip a scan that tests only some bytes of a pattern, or
// carries state from one candidate to the next: records with one tested
// byte wrong, records back to back and across blocks, every pattern byte
// frequent. Every width must find what the byte-by-byte reference finds.
TEST(ScanFontBlocks, EveryWidthAgreesWithTheReferenceOnAdversarialBuffers) {
  std::mt19937 random(17);
  const std::uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x0A, 0x0C,
                                   0x18, 0x19, 0x0F, 0x59, 0x64, 0x02, 0xFF};
  std::vector<std::pair<std::string, std::string>> buffers;
  for (const int version : {1, 2}) {
    const std::size_t length = version == 1 ? 14 : 32;
    const auto& conditions =
        version == 1 ? std::vector<Condition>(std::begin(kV1Conditions), std::end(kV1Conditions))
                     : std::vector<Condition>(std::begin(kV2Conditions), std::end(kV2Conditions));
    for (const std::size_t gap : {length, length + 1, std::size_t{7}, std::size_t{1}}) {
      // Records `gap` bytes apart, each with one tested byte wrong, except
      // every fifth one, which is whole; identifiers include 0.
      GeosDocument doc({.version = version}, 256 * 24);
      std::size_t n = 0;
      for (std::size_t at = 128; at + 40 < 256 * 24; at += gap, ++n) {
        doc.PutRecord(at, static_cast<std::uint16_t>(n % 9 == 0 ? 0 : 0x0100 + n));
        if (n % 5 == 0) continue;
        const Condition& c = conditions[n % conditions.size()];
        std::uint8_t wrong = c.equal ? static_cast<std::uint8_t>(c.values[0] + 1) : c.values[0];
        doc.Set(at + c.offset, wrong);
      }
      buffers.emplace_back(
          "v" + std::to_string(version) + " near records, gap " + std::to_string(gap), doc.bytes());
    }
  }
  for (int round = 0; round < 8; ++round) {
    std::string bytes(256 * 40, '\0');
    for (char& b : bytes) b = static_cast<char>(alphabet[random() % sizeof alphabet]);
    buffers.emplace_back("frequent pattern bytes " + std::to_string(round), bytes);
  }
  // Records at every offset near the ends of blocks and of the buffer.
  for (const int version : {1, 2}) {
    GeosDocument doc({.version = version}, 256 * 6);
    for (std::size_t at = 256 - 40; at < 256 * 6; at += 256 + 3) {
      doc.PutRecord(at, 0x4242);
    }
    std::string bytes = doc.bytes();
    bytes.resize(256 * 6);
    buffers.emplace_back("v" + std::to_string(version) + " records at block ends", bytes);
  }
  for (const auto& [what, bytes] : buffers) {
    for (const int kind : {1, 2}) {
      const std::vector<std::uint16_t> expected = ReferenceScan(bytes, kind);
      for (const ScanWidth width :
           {ScanWidth::kBest, ScanWidth::kPlain, ScanWidth::k16, ScanWidth::k32, ScanWidth::k64}) {
        if (!ScanWidthAvailable(width)) continue;
        EXPECT_EQ(ScanInMemory(bytes, kind, width), expected)
            << what << ", kind " << kind << ", width " << static_cast<int>(width);
      }
    }
  }
}

// Records with exactly one tested byte wrong, alone in their piece (each
// is tested on its own) and by the dozen (the piece is tested at once),
// for every tested byte: none of them may be found, the whole records
// around them must be.
TEST(ScanFontBlocks, EveryWidthRejectsEachWrongByteAloneAndInCrowds) {
  for (const int version : {1, 2}) {
    const std::size_t length = version == 1 ? 15 : 32;
    const auto& conditions =
        version == 1 ? std::vector<Condition>(std::begin(kV1Conditions), std::end(kV1Conditions))
                     : std::vector<Condition>(std::begin(kV2Conditions), std::end(kV2Conditions));
    for (const Condition& c : conditions) {
      for (const std::size_t copies : {std::size_t{1}, std::size_t{60}}) {
        GeosDocument doc({.version = version}, 256 * 16);
        std::size_t at = 200;
        for (std::size_t n = 0; n < copies; ++n, at += length + 3) {
          doc.PutRecord(at, static_cast<std::uint16_t>(0x2000 + n));
          doc.Set(at + c.offset,
                  c.equal ? static_cast<std::uint8_t>(c.values[0] ^ 0x80) : c.values[0]);
        }
        doc.PutRecord(at + 5, 0x3333);
        const std::string bytes = doc.bytes();
        const std::vector<std::uint16_t> expected = ReferenceScan(bytes, version);
        EXPECT_EQ(expected, std::vector<std::uint16_t>{0x3333})
            << "version " << version << ", offset " << c.offset << " (reference)";
        for (const ScanWidth width : {ScanWidth::kBest, ScanWidth::kPlain, ScanWidth::k16,
                                      ScanWidth::k32, ScanWidth::k64}) {
          if (!ScanWidthAvailable(width)) continue;
          EXPECT_EQ(ScanInMemory(bytes, version, width), expected)
              << "version " << version << ", offset " << c.offset << ", " << copies
              << " copies, width " << static_cast<int>(width);
        }
      }
    }
  }
}

// Many whole records in one piece and a few in the next: both ways of
// testing candidates find all of them, with the step between them.
TEST(ScanFontBlocks, EveryWidthFindsCrowdedAndSparseRecords) {
  for (const int version : {1, 2}) {
    const std::size_t length = version == 1 ? 15 : 32;
    GeosDocument doc({.version = version}, 256 * 40);
    std::uint16_t id = 0x0101;
    for (std::size_t at = 130; at + length < 4096; at += length + 1) doc.PutRecord(at, id++);
    for (std::size_t at = 4096 + 77; at < 256 * 40 - 40; at += 999) doc.PutRecord(at, id++);
    const std::string bytes = doc.bytes();
    const std::vector<std::uint16_t> expected = ReferenceScan(bytes, version);
    EXPECT_GT(expected.size(), 100u);
    for (const ScanWidth width :
         {ScanWidth::kBest, ScanWidth::kPlain, ScanWidth::k16, ScanWidth::k32, ScanWidth::k64}) {
      if (!ScanWidthAvailable(width)) continue;
      EXPECT_EQ(ScanInMemory(bytes, version, width), expected)
          << "version " << version << ", width " << static_cast<int>(width);
    }
  }
}

// Records at every distance a pattern reaches from the ends of the pieces
// the scan tests at once (4 KiB), of the eight columns of 64 candidates its
// widest test takes together, and of the buffer; alone, and among crowds
// of records with one byte wrong, which make every piece pass the filter
// throughout. The buffers end on a whole piece, in the middle of eight
// columns, and on single blocks, and are scanned with zeros behind their
// end as well as a block short of it, where records reach into the block
// that follows.
TEST(ScanFontBlocks, EveryWidthAgreesAtTheEndsOfPiecesAndBuffers) {
  for (const int version : {1, 2}) {
    const std::size_t length = version == 1 ? 15 : 32;
    const auto& conditions =
        version == 1 ? std::vector<Condition>(std::begin(kV1Conditions), std::end(kV1Conditions))
                     : std::vector<Condition>(std::begin(kV2Conditions), std::end(kV2Conditions));
    for (const std::size_t blocks : {1, 2, 3, 16, 17, 18, 20, 32, 33}) {
      for (const bool crowded : {false, true}) {
        for (const std::size_t distance : {1, 3, 13, 14, 15, 17, 18, 21, 24, 28, 29, 31, 32, 33}) {
          GeosDocument doc({.version = version}, 256 * (blocks + 1));
          std::size_t n = 0;
          for (std::size_t at = 128; crowded && at + length <= 256 * (blocks + 1);
               at += length + 2, ++n) {
            doc.PutRecord(at, static_cast<std::uint16_t>(0x0100 + n));
            const Condition& c = conditions[n % conditions.size()];
            doc.Set(at + c.offset,
                    c.equal ? static_cast<std::uint8_t>(c.values[0] ^ 0x80) : c.values[0]);
          }
          for (std::size_t end = 512; end <= 256 * (blocks + 1); end += 512) {
            if (end - distance >= 128)
              doc.PutRecord(end - distance, static_cast<std::uint16_t>(end));
          }
          doc.PutRecord(256 * blocks - distance, 0x7777).PutRecord(140, 0x4141);
          std::string bytes = doc.bytes();
          bytes.resize(256 * (blocks + 1));
          const std::string whole = bytes.substr(0, 256 * blocks);
          for (const int kind : {1, 2}) {
            const std::vector<std::uint16_t> behindZero = ReferenceScan(whole, kind);
            const std::vector<std::uint16_t> behindBlock = ReferenceScan(bytes, kind, blocks);
            if (kind == version) {
              EXPECT_FALSE(behindZero.empty()) << "version " << version << " (reference)";
            }
            for (const ScanWidth width : {ScanWidth::kBest, ScanWidth::kPlain, ScanWidth::k16,
                                          ScanWidth::k32, ScanWidth::k64}) {
              if (!ScanWidthAvailable(width)) continue;
              const std::string what = "version " + std::to_string(version) + ", " +
                                       std::to_string(blocks) + " blocks, distance " +
                                       std::to_string(distance) + (crowded ? ", crowded" : "") +
                                       ", kind " + std::to_string(kind) + ", width " +
                                       std::to_string(static_cast<int>(width));
              EXPECT_EQ(ScanInMemory(whole, kind, width), behindZero) << what << ", zeros behind";
              EXPECT_EQ(ScanInMemory(bytes, kind, width, blocks), behindBlock)
                  << what << ", a block behind";
            }
          }
        }
      }
    }
  }
}

// Random documents full of near-records, scanned by the fast scan through
// both windows and by the reference scan, must agree.
TEST(ScanFontIds, AgreesWithTheReferenceOnRandomDocuments) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 120; ++round) {
    const int version = round % 2 + 1;
    const std::size_t size = 128 + random() % (256 * 40);
    GeosDocument doc({.version = version}, size);
    const int records = static_cast<int>(random() % 60);
    for (int r = 0; r < records; ++r) {
      doc.PutRecord(128 + random() % (size - 100), static_cast<std::uint16_t>(random() % 4));
    }
    // Noise: bytes of the pattern alphabet, which break and make records.
    const std::uint8_t alphabet[] = {0x00, 0x01, 0x04, 0x0A, 0x0C, 0x18,
                                     0x19, 0x0F, 0x59, 0x64, 0xFF};
    for (std::size_t n = size / 16; n > 0; --n) {
      doc.Set(128 + random() % (size - 128), alphabet[random() % sizeof alphabet]);
    }
    std::string bytes = doc.bytes();
    bytes.resize(size);
    const std::vector<std::uint16_t> expected = ReferenceScan(bytes, version);
    EXPECT_EQ(Scan(bytes, version, true).ids, expected) << "round " << round;
    EXPECT_EQ(Scan(bytes, version, false).ids, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace velor
