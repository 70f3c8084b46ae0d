// Speed of the font scan: both record kinds over a 64 MiB document in
// memory, against memchr over the same bytes (the floor: one pass that
// finds nothing), and the whole scan of a 64 MiB document file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "docscan/font_scan.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

constexpr std::size_t kSize = 64u << 20;

// The bytes of one record of `version` with font `fontId`.
std::string Record(int version, std::uint16_t fontId) {
  testing::GeosDocument one({.version = version}, 256);
  one.PutRecord(128, fontId);
  return one.bytes().substr(128, 32);
}

// Bytes like a document's: half zeros, text, other bytes (never 0xFF, so
// that memchr for it reads everything), and a record of each kind every
// 4 KiB; zeros behind the last block as the scan expects them.
const std::string& Document() {
  static const std::string bytes = [] {
    std::string document = testing::GeosHeaderBytes({});
    document.resize(kSize + 64, '\0');
    std::mt19937 random(7);
    for (std::size_t i = 128; i < kSize; ++i) {
      const unsigned r = random() % 10;
      document[i] = r < 5   ? '\0'
                    : r < 8 ? static_cast<char>(' ' + random() % 95)
                            : static_cast<char>(1 + random() % 254);
    }
    for (std::size_t at = 4096; at + 4096 <= kSize; at += 4096) {
      // Identifiers without a byte 0xFF.
      const auto id = static_cast<std::uint16_t>(0x1000 + at / 4096 % 200);
      std::memcpy(document.data() + at, Record(1, id).data(), 32);
      std::memcpy(document.data() + at + 1024, Record(2, id).data(), 32);
    }
    return document;
  }();
  return bytes;
}

class Count final : public FontIdConsumer {
 public:
  bool Take(std::uint16_t) override {
    ++count;
    return true;
  }
  std::size_t count = 0;
};

void ScanKind(benchmark::State& state, int kind) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(Document().data());
  std::size_t found = 0;
  for (auto _ : state) {
    Count count;
    ScanFontBlocks(data, kSize / 256, kind, count);
    found = count.count;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["records"] = static_cast<double>(found);
}

void BM_ScanV1(benchmark::State& state) { ScanKind(state, 1); }
void BM_ScanV2(benchmark::State& state) { ScanKind(state, 2); }

void BM_Memchr(benchmark::State& state) {
  const std::string& document = Document();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(document.data(), 0xFF, kSize));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The scan of a document file, read in large pieces.
void BM_ScanFontIdsFile(benchmark::State& state) {
  testing::TempDir dir;
  dir.WriteFile("BIG.000", std::string_view(Document().data(), kSize));
  testing::TestPlatform platform(dir.path());
  BlockWindow window(platform);
  for (auto _ : state) {
    Count count;
    const int status = ScanFontIds(platform, "", FixedText<12>("BIG.000"),
                                   static_cast<int>(state.range(0)), count, window);
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanV1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanV2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFontIdsFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velor

BENCHMARK_MAIN();
