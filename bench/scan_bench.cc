// Speed of the font scan: both record kinds over 64 MiB documents in
// memory, at every scan width the processor has, against memchr over the
// same bytes (the floor: one pass that finds nothing), and the whole scan
// of a 64 MiB document file. The buffers are:
//   random   bytes like a document's, with a record of each kind every 4 KiB;
//   zeros    nothing but zero bytes;
//   frequent every byte of both record patterns common, mostly zeros, so
//            that each single pattern byte matches at many places;
//   near     back-to-back records of the scanned kind with one pattern byte
//            wrong in each (a different one every time), so that every
//            test but one passes.
// None of the buffers holds the byte 0xFF, so memchr for it reads them whole.
// Each scan also reports per_memchr, its time over that of a memchr run just
// before each of its own (outside its measured time). The hot benchmarks
// scan the first 256 KiB of a buffer again and again, from the cache: the
// work per byte without the wait for memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// A buffer of kSize bytes and the zeros behind it the scan expects.
std::string Buffer() { return std::string(kSize + 64, '\0'); }

std::string RandomBuffer() {
  std::string document = Buffer();
  const std::string header = testing::GeosHeaderBytes({});
  document.replace(0, header.size(), header);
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
}

std::string FrequentBuffer() {
  std::string buffer = Buffer();
  // The bytes both patterns test, zeros weighted as in records.
  const std::uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04,
                                   0x0A, 0x0C, 0x18, 0x19, 0x0F, 0x59, 0x64, 0x64};
  std::mt19937 random(3);
  for (std::size_t i = 0; i < kSize; ++i) {
    buffer[i] = static_cast<char>(alphabet[random() % sizeof alphabet]);
  }
  return buffer;
}

// The offsets a record of `version` has tested, and what breaks each.
std::vector<std::pair<std::size_t, std::uint8_t>> Breakers(int version) {
  if (version == 1) {
    return {{0, 0x02}, {4, 0x01},  {5, 0x01},  {7, 0x01},  {8, 0x01},
            {9, 0x01}, {12, 0x01}, {13, 0x0B}, {14, 0x01}, {10, 0x00}};
  }
  return {{0, 0x00},  {1, 0x01},  {2, 0x01},  {3, 0x01},  {4, 0x01},  {7, 0x01},  {9, 0x01},
          {17, 0x65}, {18, 0x65}, {19, 0x01}, {20, 0x01}, {21, 0x18}, {22, 0x01}, {23, 0x01},
          {24, 0x0E}, {25, 0x01}, {26, 0x01}, {28, 0x58}, {29, 0x01}, {30, 0x01}, {31, 0x01}};
}

std::string NearBuffer(int version) {
  std::string buffer = Buffer();
  // A version-1 record is 15 bytes long with the zero that follows it.
  const std::size_t length = version == 1 ? 15 : 32;
  const std::vector<std::pair<std::size_t, std::uint8_t>> breakers = Breakers(version);
  std::size_t n = 0;
  for (std::size_t at = 0; at + length <= kSize; at += length, ++n) {
    std::string record = Record(version, static_cast<std::uint16_t>(0x0101 + n % 200));
    const auto& [offset, value] = breakers[n % breakers.size()];
    record[offset] = static_cast<char>(value);
    // Identifier 0 is broken in both of its bytes.
    if (version == 1 && offset == 10) record[11] = 0;
    if (version == 2 && n % 7 == 0) record[5] = record[6] = 0;
    std::memcpy(buffer.data() + at, record.data(), length);
  }
  return buffer;
}

enum Content { kRandom, kZeros, kFrequent, kNearV1, kNearV2 };

const std::string& Bytes(Content content) {
  static std::string buffers[5];
  std::string& bytes = buffers[content];
  if (bytes.empty()) {
    switch (content) {
      case kRandom:
        bytes = RandomBuffer();
        break;
      case kZeros:
        bytes = Buffer();
        break;
      case kFrequent:
        bytes = FrequentBuffer();
        break;
      case kNearV1:
        bytes = NearBuffer(1);
        break;
      case kNearV2:
        bytes = NearBuffer(2);
        break;
    }
  }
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

// Arguments: content, kind, width (0 = the widest available).
void BM_Scan(benchmark::State& state) {
  const auto content = static_cast<Content>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const auto width = static_cast<ScanWidth>(state.range(2));
  if (!ScanWidthAvailable(width)) {
    state.SkipWithError("this processor has not got this width");
    return;
  }
  const std::string& bytes = Bytes(content);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t found = 0;
  // memchr over the same bytes before every scan, outside the measured
  // time: the ratio of the two holds up where the machine's speed changes
  // from one benchmark to the next.
  std::chrono::steady_clock::duration scanning{};
  std::chrono::steady_clock::duration searching{};
  for (auto _ : state) {
    state.PauseTiming();
    const auto before = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(std::memchr(bytes.data(), 0xFF, kSize));
    const auto start = std::chrono::steady_clock::now();
    searching += start - before;
    state.ResumeTiming();
    Count count;
    ScanFontBlocks(data, kSize / 256, kind, count, width);
    found = count.count;
    benchmark::DoNotOptimize(found);
    scanning += std::chrono::steady_clock::now() - start;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["records"] = static_cast<double>(found);
  state.counters["per_memchr"] = std::chrono::duration<double>(scanning).count() /
                                 std::chrono::duration<double>(searching).count();
}

// The first 256 KiB of a buffer, which stay in the processor's cache.
constexpr std::size_t kHotSize = 256u << 10;

void BM_ScanHot(benchmark::State& state) {
  const auto content = static_cast<Content>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const auto width = static_cast<ScanWidth>(state.range(2));
  if (!ScanWidthAvailable(width)) {
    state.SkipWithError("this processor has not got this width");
    return;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(Bytes(content).data());
  for (auto _ : state) {
    Count count;
    ScanFontBlocks(data, kHotSize / 256, kind, count, width);
    benchmark::DoNotOptimize(count.count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHotSize));
}

void BM_MemchrHot(benchmark::State& state) {
  const std::string& bytes = Bytes(static_cast<Content>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(bytes.data(), 0xFF, kHotSize));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHotSize));
}

void BM_Memchr(benchmark::State& state) {
  const std::string& bytes = Bytes(static_cast<Content>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(bytes.data(), 0xFF, kSize));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void ScanArguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"content", "kind", "width"});
  for (const int content : {kRandom, kZeros, kFrequent}) {
    for (const int kind : {1, 2}) {
      for (const ScanWidth width : {ScanWidth::kBest, ScanWidth::k16, ScanWidth::k32}) {
        bench->Args({content, kind, static_cast<int>(width)});
      }
    }
  }
  for (const ScanWidth width : {ScanWidth::kBest, ScanWidth::k16, ScanWidth::k32}) {
    bench->Args({kNearV1, 1, static_cast<int>(width)});
    bench->Args({kNearV2, 2, static_cast<int>(width)});
  }
}

// The scan of a document file, read in large pieces.
void BM_ScanFontIdsFile(benchmark::State& state) {
  testing::TempDir dir;
  dir.WriteFile("BIG.000", std::string_view(Bytes(kRandom).data(), kSize));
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

BENCHMARK(BM_Memchr)
    ->ArgName("content")
    ->DenseRange(kRandom, kNearV2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Apply(ScanArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrHot)->ArgName("content")->DenseRange(kRandom, kNearV2);
BENCHMARK(BM_ScanHot)->Apply(ScanArguments);
BENCHMARK(BM_ScanFontIdsFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velor

BENCHMARK_MAIN();
