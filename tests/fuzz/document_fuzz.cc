// Fuzzes the document reader: the input is a document file. Its header is
// read without and with a token filter, then the font scan of both kinds
// runs over it three ways that must agree: through the large window,
// through the two-block window, and over the whole file in memory. A scan
// stopped at its first identifier must deliver exactly that one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "docscan/font_scan.h"
#include "fuzz/fuzz_files.h"
#include "support/font_collector.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::string_view kDocument = "DOC.000";

using Collector = testing::FontCollector;

// The scan over the file's complete blocks in memory, with exactly the 32
// readable zero bytes behind them that the scan may rely on, so that any
// read beyond them is caught.
std::vector<std::uint16_t> ScanInMemory(std::string_view bytes, int kind) {
  const std::size_t blocks = bytes.size() / kBlockSize;
  Collector collector;
  if (blocks == 0) return collector.ids;
  const std::size_t used = blocks * kBlockSize;
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[used + 32]);
  std::memcpy(copy.get(), bytes.data(), used);
  std::memset(copy.get() + used, 0, 32);
  FUZZ_CHECK(ScanFontBlocks(copy.get(), blocks, kind, collector));
  return collector.ids;
}

void CheckScans(testing::TestPlatform& platform, std::string_view bytes, int kind) {
  const std::vector<std::uint16_t> expected = ScanInMemory(bytes, kind);
  for (std::uint16_t id : expected) FUZZ_CHECK(id != 0);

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

  if (status == 0 && kind == kKindV1NotUpdated) CheckScans(platform, bytes, kind);
  CheckScans(platform, bytes, kKindV1);
  CheckScans(platform, bytes, kKindV2);
  return 0;
}
