// Fuzzes the document reader: the input is a document file. Its header is
// read without and with a token filter, then the font scan of both kinds
// runs over it in several ways that must all find what a model of the
// record tables, written out here candidate by candidate, finds: through
// the large window, through the two-block window, and over the whole file
// in memory at every scan width the processor has. A scan stopped at its
// first identifier must deliver exactly that one. The scan made where a
// document is read ahead must take the kind the header gives, find what
// the model finds, and leave the bytes as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "docscan/document_reader.h"
#include "docscan/font_scan.h"
#include "docscan/structure_reader.h"
#include "fuzz/fuzz_files.h"
#include "geos/document_source.h"
#include "support/font_collector.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::string_view kDocument = "DOC.000";

using Collector = testing::FontCollector;

// The scan over the file's complete blocks in memory, with exactly the 32
// readable zero bytes behind them that the scan may rely on, so that any
// read beyond them is caught.
std::vector<std::uint16_t> ScanInMemory(std::string_view bytes, int kind, ScanWidth width) {
  const std::size_t blocks = bytes.size() / kBlockSize;
  Collector collector;
  if (blocks == 0) return collector.ids;
  const std::size_t used = blocks * kBlockSize;
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[used + 32]);
  std::memcpy(copy.get(), bytes.data(), used);
  std::memset(copy.get() + used, 0, 32);
  FUZZ_CHECK(ScanFontBlocks(copy.get(), blocks, kind, collector, width));
  return collector.ids;
}

// The record patterns, offset by offset: the byte must be one of the
// values (`equal`) or none of them.
struct Test {
  std::size_t offset;
  bool equal;
  std::vector<std::uint8_t> values;
};
const std::vector<Test> kV1Tests = {
    {0, true, {0x00, 0x01}}, {4, true, {0}}, {5, true, {0}},  {7, true, {0}},
    {8, true, {0}},          {9, true, {0}}, {12, true, {0}}, {13, true, {0x0A, 0x0C, 0x18}},
    {14, true, {0}}};
const std::vector<Test> kV2Tests = {
    {0, false, {0x00, 0x04}}, {1, true, {0}},     {2, true, {0}},     {3, true, {0}},
    {4, true, {0}},           {7, true, {0}},     {9, true, {0}},     {17, true, {0x64}},
    {18, true, {0x64}},       {19, true, {0}},    {20, true, {0}},    {21, true, {0x19}},
    {22, true, {0}},          {23, true, {0}},    {24, true, {0x0F}}, {25, true, {0}},
    {26, true, {0}},          {28, true, {0x59}}, {29, true, {0}},    {30, true, {0}},
    {31, true, {0}}};

// The font scan as the record tables describe it, one candidate at a time:
// complete blocks only, bytes beyond the last one read as zero, each block
// scanned from its first byte, a step of 14 or 32 after a record with a
// non-zero identifier and of 1 otherwise.
std::vector<std::uint16_t> ModelScan(std::string_view file, int kind) {
  std::vector<std::uint16_t> ids;
  if (kind != kKindV1 && kind != kKindV2) return ids;
  const std::size_t used = file.size() / 256 * 256;
  const auto byte = [&](std::size_t i) -> std::uint8_t {
    return i < used ? static_cast<std::uint8_t>(file[i]) : 0;
  };
  const std::vector<Test>& tests = kind == kKindV1 ? kV1Tests : kV2Tests;
  const std::size_t idAt = kind == kKindV1 ? 10 : 5;
  const std::size_t step = kind == kKindV1 ? 14 : 32;
  for (std::size_t block = 0; block < used; block += 256) {
    for (std::size_t p = block; p < block + 256;) {
      bool match = true;
      for (const Test& test : tests) {
        const std::uint8_t b = byte(p + test.offset);
        bool among = false;
        for (const std::uint8_t v : test.values) among = among || b == v;
        match = match && among == test.equal;
      }
      const auto id = static_cast<std::uint16_t>(byte(p + idAt) | (byte(p + idAt + 1) << 8));
      if (match && id != 0) {
        ids.push_back(id);
        p += step;
      } else {
        ++p;
      }
    }
  }
  return ids;
}

void CheckScans(testing::TestPlatform& platform, std::string_view bytes, int kind) {
  const std::vector<std::uint16_t> expected = ModelScan(bytes, kind);
  for (const ScanWidth width :
       {ScanWidth::kBest, ScanWidth::kPlain, ScanWidth::k16, ScanWidth::k32, ScanWidth::k64}) {
    if (ScanWidthAvailable(width)) FUZZ_CHECK(ScanInMemory(bytes, kind, width) == expected);
  }

  BlockWindow large(platform);
  Collector throughLarge;
  FUZZ_CHECK(ScanFontIds(platform, "", FixedText<12>(kDocument), kind, throughLarge, large) ==
             kStatusOk);
  FUZZ_CHECK(throughLarge.ids == expected);

  BlockWindow small;
  Collector throughSmall;
  FUZZ_CHECK(ScanFontIds(platform, "", FixedText<12>(kDocument), kind, throughSmall, small) ==
             kStatusOk);
  FUZZ_CHECK(throughSmall.ids == expected);

  Collector first(1);
  FUZZ_CHECK(ScanFontIds(platform, "", FixedText<12>(kDocument), kind, first, small) == kStatusOk);
  FUZZ_CHECK(first.ids.size() == (expected.empty() ? 0u : 1u));
  if (!expected.empty()) FUZZ_CHECK(first.ids[0] == expected[0]);
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir = WorkDirectory({});
  const std::string_view bytes = AsText(data, size);
  WriteInput(dir, kDocument, bytes);
  testing::TestPlatform platform(dir.path());

  FixedText<80> line;
  int kind = 0;
  const int status = ReadDocumentHeader(platform, Language::kEnglish, FixedText<4>("    "), "",
                                        FixedText<12>(kDocument), line, kind);
  FUZZ_CHECK(status == 0 || status == kHeaderNotGeos || status == kHeaderNotDocument ||
             status == kHeaderReadFailed);
  if (status == 0) {
    FUZZ_CHECK(kind == kKindV1 || kind == kKindV2 || kind == kKindV1NotUpdated);
  }
  // A token filter can only turn an accepted document away.
  FixedText<80> filteredLine;
  int filteredKind = 0;
  const int filtered = ReadDocumentHeader(platform, Language::kGerman, FixedText<4>("WP00"), "",
                                          FixedText<12>(kDocument), filteredLine, filteredKind);
  FUZZ_CHECK(filtered == status || (status == 0 && filtered == kHeaderOtherCreator));
  if (filtered == 0 || filtered == kHeaderOtherCreator) FUZZ_CHECK(filteredKind == kind);

  // The scan made where the document was read ahead.
  std::vector<std::uint8_t> held(bytes.begin(), bytes.end());
  held.resize(bytes.size() + kHeldPadding, 0x5A);
  const std::vector<std::uint8_t> before = held;
  ContentDigest digest;
  std::unique_ptr<DigestRoom> room;
  DocumentReader::Digest(held.data(), bytes.size(), room, digest);
  FUZZ_CHECK(held == before);
  const int scanKind = status != 0 ? 0 : kind == kKindV1 ? kKindV1 : kKindV2;
  FUZZ_CHECK(digest.tag == scanKind);
  FUZZ_CHECK(digest.words == ModelScan(bytes, scanKind));
  // The structure read there is the one a fresh reader reads.
  FUZZ_CHECK((digest.deepState != 0) == (digest.tag == kKindV2));
  if (digest.deepState == DocumentReader::kStructureRead) {
    StructureScratch scratch;
    std::vector<std::uint16_t> fonts;
    MemorySource source(held.data(), bytes.size());
    FUZZ_CHECK(ReadStructureFonts(source, scratch, fonts) == digest.deepStatus);
    FUZZ_CHECK(fonts == digest.deepWords);
  }

  if (status == 0 && kind == kKindV1NotUpdated) CheckScans(platform, bytes, kind);
  CheckScans(platform, bytes, kKindV1);
  CheckScans(platform, bytes, kKindV2);
  return 0;
}
