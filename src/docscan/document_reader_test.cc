#include "docscan/document_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docscan/font_scan.h"
#include "docscan/structure_reader.h"
#include "fonts/font_catalog.h"
#include "support/geos_fixture.h"
#include "support/starved_platform.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/vm_fixture.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

struct Read {
  int status = -1;
  DocumentResult result;
};

Read ReadDocument(const std::string& bytes, bool structure) {
  TempDir dir;
  dir.WriteFile("DOC.000", bytes);
  TestPlatform platform(dir.path());
  const FontInventory inventory;
  const FontDatabaseTable database;
  const FontCatalog catalog(inventory, database);
  DocumentReader reader(platform, catalog);
  Read read;
  ReaderSettings settings;
  settings.structure = structure;
  read.status = reader.Read(settings, "", FixedText<12>("DOC.000"), read.result);
  return read;
}

// The identifiers the byte-pattern scan alone finds in `bytes`, each once.
std::vector<std::uint16_t> PatternFonts(const std::string& bytes) {
  struct Collect final : FontIdConsumer {
    bool Take(std::uint16_t id) override {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      return true;
    }
    std::vector<std::uint16_t> ids;
  } collect;
  std::string padded = bytes;
  padded.resize((bytes.size() / kBlockSize) * kBlockSize);
  padded.append(BlockWindow::kPadding, '\0');
  ScanFontBlocks(reinterpret_cast<const std::uint8_t*>(padded.data()), bytes.size() / kBlockSize,
                 kKindV2, collect);
  return collect.ids;
}

std::vector<std::uint16_t> Ids(const DocumentResult& result) {
  std::vector<std::uint16_t> ids;
  for (const DocumentFont& font : result.fonts) ids.push_back(font.id);
  return ids;
}

// A VM document gets the fonts of the scan first, then those only its
// structure shows, each once and marked by who found it; the protocol word
// of a document "not completely updated" does not keep a VM file from its
// fonts. Without the structure reader only the byte-pattern scan reports.
TEST(DocumentReader, AddsTheFontsOfTheStructureAfterThoseOfTheScan) {
  for (const std::uint16_t protocol : {0, 1}) {
    const testing::SampleDocument doc =
        testing::BuildSampleDocument({.version = 2, .longName = "Sample", .protocol = protocol});
    const std::vector<std::uint16_t> scanned = PatternFonts(doc.bytes);
    const std::set<std::uint16_t> applied(doc.fonts.begin(), doc.fonts.end());
    ASSERT_LT(scanned.size(), applied.size()) << "the sample must hold fonts the scan misses";

    const Read full = ReadDocument(doc.bytes, true);
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(full.result.header.kind, protocol == 1 ? kKindV1NotUpdated : kKindV2);
    EXPECT_TRUE(full.result.fontsRead);
    const std::vector<std::uint16_t> ids = Ids(full.result);
    EXPECT_EQ(std::set<std::uint16_t>(ids.begin(), ids.end()).size(), ids.size());
    // Every font the scan finds comes first, in its order.
    ASSERT_GE(ids.size(), scanned.size());
    EXPECT_EQ(std::vector<std::uint16_t>(ids.begin(), ids.begin() + scanned.size()), scanned);
    std::set<std::uint16_t> union_(applied);
    union_.insert(scanned.begin(), scanned.end());
    EXPECT_EQ(std::set<std::uint16_t>(ids.begin(), ids.end()), union_);
    for (const DocumentFont& font : full.result.fonts) {
      const bool byPattern = std::find(scanned.begin(), scanned.end(), font.id) != scanned.end();
      const bool byStructure = applied.count(font.id) != 0;
      EXPECT_EQ(font.foundBy,
                (byPattern ? kFoundByPattern : 0) | (byStructure ? kFoundByStructure : 0))
          << std::hex << font.id;
    }

    // A document larger than the reading window is read as it goes, with
    // the same result.
    std::string large = doc.bytes;
    large.resize(100 * 1024, '\0');
    const Read streamed = ReadDocument(large, true);
    ASSERT_EQ(streamed.status, 0);
    EXPECT_EQ(Ids(streamed.result), ids);

    const Read pattern = ReadDocument(doc.bytes, false);
    ASSERT_EQ(pattern.status, 0);
    if (protocol == 1) {
      EXPECT_FALSE(pattern.result.fontsRead);
      EXPECT_TRUE(pattern.result.fonts.empty());
    } else {
      EXPECT_EQ(Ids(pattern.result), scanned);
    }
  }
}

// Where the structure reader cannot have its memory, the document keeps the
// fonts of its scan and says that its structure was left out; the same
// reader then reads the next document's structure whole.
TEST(DocumentReader, AStructureWithoutMemoryIsLeftOut) {
  for (const std::uint16_t protocol : {0, 1}) {
    SCOPED_TRACE(protocol);
    testing::SampleDocument doc =
        testing::BuildSampleDocument({.version = 2, .longName = "Sample", .protocol = protocol});
    const Read whole = ReadDocument(doc.bytes, true);
    doc.bytes.resize(100 * 1024, '\0');
    TempDir dir;
    dir.WriteFile("DOC.000", doc.bytes);
    testing::StarvedStructure platform(dir.path());
    platform.failures = 1;
    const FontInventory inventory;
    const FontDatabaseTable database;
    const FontCatalog catalog(inventory, database);
    DocumentReader reader(platform, catalog);
    ReaderSettings settings;
    DocumentResult result;
    ASSERT_EQ(reader.Read(settings, "", FixedText<12>("DOC.000"), result), 0);
    EXPECT_EQ(platform.failures, 0);
    EXPECT_TRUE(result.structureLeftOut);
    EXPECT_EQ(result.readStatus, 0);
    // A document "not completely updated" is only noted without its
    // structure, as without the structure reader.
    EXPECT_EQ(Ids(result), protocol == 1 ? std::vector<std::uint16_t>{} : PatternFonts(doc.bytes));

    ASSERT_EQ(reader.Read(settings, "", FixedText<12>("DOC.000"), result), 0);
    EXPECT_FALSE(result.structureLeftOut);
    EXPECT_EQ(Ids(result), Ids(whole.result));
  }
}

// A file marked "not completely updated" that holds no VM file is only
// noted, with or without the structure reader.
TEST(DocumentReader, ANotUpdatedFileWithoutVmFileIsOnlyNoted) {
  const std::string bytes = testing::DocumentWithFonts(
      {.version = 2, .longName = "Half", .protocol = 1}, {0x1000}, 1024, 160, 64);
  for (const bool structure : {true, false}) {
    const Read read = ReadDocument(bytes, structure);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.result.header.kind, kKindV1NotUpdated);
    EXPECT_FALSE(read.result.fontsRead);
    EXPECT_TRUE(read.result.fonts.empty());
  }
}

// Damage in the structure ends only the reading of the structure: the
// scan's fonts are kept and the document is not a read failure.
TEST(DocumentReader, DamagedStructureKeepsTheFontsOfTheScan) {
  const testing::SampleDocument doc = testing::BuildSampleDocument();
  for (const std::string& damaged : {testing::TruncatedBlockTable(doc), testing::BlockPastEnd(doc),
                                     testing::HugeArrayLoop(doc)}) {
    const Read read = ReadDocument(damaged, true);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.result.readStatus, 0);
    const std::vector<std::uint16_t> ids = Ids(read.result);
    const std::vector<std::uint16_t> scanned = PatternFonts(damaged);
    ASSERT_GE(ids.size(), scanned.size());
    EXPECT_EQ(std::vector<std::uint16_t>(ids.begin(), ids.begin() + scanned.size()), scanned);
  }
}

// The scan made where a document is read ahead gives what the reader's own
// scan of the held bytes would: the kind from the header (a document "not
// completely updated" is scanned as version 2), every identifier in order
// with its repeats, only complete blocks, nothing for a file that is no
// document; and it leaves the bytes and the padding behind them as it
// found them.
TEST(DocumentReaderDigest, ScansAsTheReaderWould) {
  const auto v1 = testing::GeosDocument({.version = 1}, 1024)
                      .PutRecord(300, 0x1000)
                      .PutRecord(600, 0x2000)
                      .PutRecord(900, 0x1000)
                      .bytes();
  const auto v2 = [](testing::GeosHeader header, std::size_t size) {
    header.version = 2;
    return testing::GeosDocument(header, size).PutRecord(160, 0x3000).PutRecord(224, 0x3001);
  };
  std::string notGeos = v2({}, 1024).bytes();
  notGeos[0] = 'X';
  struct Case {
    const char* what;
    std::string bytes;
    int tag;
    std::vector<std::uint16_t> words;
  };
  const Case cases[] = {
      {"version 1", v1, kKindV1, {0x1000, 0x2000, 0x1000}},
      {"version 2", v2({}, 1024).bytes(), kKindV2, {0x3000, 0x3001}},
      {"not completely updated", v2({.protocol = 1}, 1024).bytes(), kKindV2, {0x3000, 0x3001}},
      {"record in the last, incomplete block",
       v2({}, 1000).PutRecord(800, 0x3002).bytes(),
       kKindV2,
       {0x3000, 0x3001}},
      {"no document", v2({.fileType = 3}, 1024).bytes(), 0, {}},
      {"no GeoWorks file", notGeos, 0, {}},
      {"shorter than a header", v1.substr(0, 100), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> held(c.bytes.begin(), c.bytes.end());
    held.resize(c.bytes.size() + kHeldPadding, 0xA5);
    const std::vector<std::uint8_t> before = held;
    ContentDigest digest;
    digest.words = {0x7777};  // left from the file before
    std::unique_ptr<DigestRoom> room;
    DocumentReader::Digest(held.data(), c.bytes.size(), room, digest);
    EXPECT_EQ(digest.tag, c.tag);
    EXPECT_EQ(digest.words, c.words);
    EXPECT_TRUE(held == before);
  }
}

// A platform that holds every file it opens and a scan made for it.
class HoldingPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    const int opened = TestPlatform::OpenFile(path, status, access, handle);
    if (opened != kStatusOk) return opened;
    std::uint64_t size = 0;
    std::size_t got = 0;
    FileSize(handle, size);
    held.assign(size + kHeldPadding, 0);
    ReadFile(handle, held.data(), size, got);
    held.resize(got + kHeldPadding);
    return kStatusOk;
  }
  std::uint8_t* HeldContent(int, std::size_t& size, int& status) override {
    size = held.size() - kHeldPadding;
    status = kStatusOk;
    return held.data();
  }
  const ContentDigest* HeldDigest(int) override { return &digest; }

  std::vector<std::uint8_t> held;
  ContentDigest digest;
};

// The reader takes the platform's scan of a held document instead of its
// own when it was made for the kind it reads, each font once; a scan made
// for another kind is passed over and the reader scans itself.
TEST(DocumentReader, TakesTheScanMadeWhereTheDocumentWasRead) {
  TempDir dir;
  dir.WriteFile("DOC.000", testing::DocumentWithFonts({.version = 2}, {0x3000}, 1024, 160, 64));
  const FontInventory inventory;
  const FontDatabaseTable database;
  const FontCatalog catalog(inventory, database);
  struct Case {
    int tag;
    std::vector<std::uint16_t> expected;
  };
  for (const Case& c : {Case{kKindV2, {0x4000, 0x4001}}, Case{kKindV1, {0x3000}}}) {
    HoldingPlatform platform(dir.path());
    platform.digest.tag = c.tag;
    platform.digest.words = {0x4000, 0x4001, 0x4000};
    DocumentReader reader(platform, catalog);
    ReaderSettings settings;
    settings.structure = false;
    Read read;
    read.status = reader.Read(settings, "", FixedText<12>("DOC.000"), read.result);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(Ids(read.result), c.expected) << c.tag;
  }
}

// The structure read where a document was read ahead is what the reader
// reads itself: on every real document, one room used for all of them in
// turn, the digest's status and fonts equal those of a fresh reading.
TEST(DocumentReaderDigest, ReadsTheStructureAsTheReaderWould) {
  const std::filesystem::path corpus = VELOR_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus of real GeoWorks files at " << corpus;
  }
  std::unique_ptr<DigestRoom> room;
  ContentDigest digest;
  int structured = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> held((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    const std::size_t size = held.size();
    held.resize(size + kHeldPadding, 0);
    DocumentReader::Digest(held.data(), size, room, digest);
    SCOPED_TRACE(entry.path().filename().string());
    if (digest.tag != kKindV2) {
      EXPECT_EQ(digest.deepState, 0);
      continue;
    }
    ASSERT_EQ(digest.deepState, DocumentReader::kStructureRead);
    StructureScratch scratch;
    std::vector<std::uint16_t> fonts;
    MemorySource source(held.data(), size);
    EXPECT_EQ(digest.deepStatus, ReadStructureFonts(source, scratch, fonts));
    EXPECT_EQ(digest.deepWords, fonts);
    if (!fonts.empty()) ++structured;
  }
  EXPECT_GT(structured, 0) << "no real document gave fonts from its structure";
}

// The reader takes the structure read where the document was read, with
// its fonts marked as the structure's and damage as the document's read
// status; a document "not completely updated" that holds no VM file gets
// no fonts; a run without the structure passes the structure over.
TEST(DocumentReader, TakesTheStructureReadWhereTheDocumentWasRead) {
  TempDir dir;
  dir.WriteFile("DOC.000", testing::DocumentWithFonts({.version = 2}, {0x3000}, 1024, 160, 64));
  dir.WriteFile("OLD.000",
                testing::DocumentWithFonts({.version = 2, .protocol = 1}, {0x3000}, 1024, 160, 64));
  const FontInventory inventory;
  const FontDatabaseTable database;
  const FontCatalog catalog(inventory, database);
  constexpr int kDamage = kStatusOtherBase + 7;
  struct Case {
    const char* what;
    const char* file;
    bool structure;
    int deepState;
    int deepStatus;
    std::vector<std::uint16_t> expected;
    int readStatus;
  };
  const Case cases[] = {
      {"read", "DOC.000", true, DocumentReader::kStructureRead, 0, {0x4000, 0x5000}, 0},
      {"damaged",
       "DOC.000",
       true,
       DocumentReader::kStructureRead,
       kDamage,
       {0x4000, 0x5000},
       kDamage},
      {"no VM file", "OLD.000", true, DocumentReader::kStructureNotVm, 0, {}, 0},
      {"no structure asked for", "DOC.000", false, DocumentReader::kStructureRead, 0, {0x4000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldingPlatform platform(dir.path());
    platform.digest.tag = kKindV2;
    platform.digest.words = {0x4000};
    platform.digest.deepState = c.deepState;
    platform.digest.deepStatus = c.deepStatus;
    platform.digest.deepWords = {0x4000, 0x5000};
    DocumentReader reader(platform, catalog);
    ReaderSettings settings;
    settings.structure = c.structure;
    Read read;
    read.status = reader.Read(settings, "", FixedText<12>(c.file), read.result);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(Ids(read.result), c.expected);
    EXPECT_EQ(read.result.readStatus, c.readStatus);
    if (c.expected.size() == 2) {
      EXPECT_EQ(read.result.fonts[0].foundBy, kFoundByPattern | kFoundByStructure);
      EXPECT_EQ(read.result.fonts[1].foundBy, kFoundByStructure);
    }
  }
}

}  // namespace
}  // namespace velor
