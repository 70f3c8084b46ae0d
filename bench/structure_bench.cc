// Speed of the structure reader against the pattern scan over the same
// bytes in memory: a small document with every structure the reader knows;
// a large one that adds a long text (a huge array of 4,000-byte data blocks
// the reader never reads) and many attribute elements and runs; and one
// laid out as real GeoWrite and GeoDraw documents are, many small object
// heaps with spare handles, each with a few objects and the runs of a text
// that name its attribute blocks in turn.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/font_scan.h"
#include "docscan/structure_reader.h"
#include "support/vm_fixture.h"

namespace velor {
namespace {

using testing::HeapBuilder;
using testing::VmFileBuilder;

std::string LargeDocument() {
  VmFileBuilder vm;
  std::vector<std::string> elements;
  std::vector<std::string> runs;
  for (int i = 0; i < 200; ++i) {
    elements.push_back(testing::CharAttr({.font = static_cast<std::uint16_t>(0x1000 + i % 40),
                                          .style = static_cast<std::uint16_t>(i % 3)}));
    runs.push_back(testing::Run(static_cast<std::uint32_t>(i * 50), static_cast<std::uint16_t>(i)));
  }
  HeapBuilder attrs;
  attrs.AddChunk(testing::CharAttrArrayChunk(elements));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  std::vector<std::vector<std::string>> text(200, std::vector<std::string>(4000, "e"));
  vm.AddHugeArray(1, "", text);
  runs.push_back(testing::EndRun());
  vm.AddHugeArray(5, testing::Word(attrBlock), {runs});
  return vm.Build();
}

std::string ObjectHeapsDocument() {
  VmFileBuilder vm;
  // Character attributes, then three blocks of other attributes.
  std::vector<std::uint16_t> attrBlocks;
  for (int kind = 0; kind < 4; ++kind) {
    HeapBuilder attrs;
    std::string chunk = testing::CharAttrArrayChunk(
        {testing::CharAttr({.font = 0x1000}), testing::CharAttr({.font = 0x1200})});
    chunk[10] = static_cast<char>(kind);
    attrs.AddChunk(chunk);
    attrBlocks.push_back(vm.AddBlock(attrs.Bytes()));
  }
  for (int h = 0; h < 120; ++h) {
    HeapBuilder objects(2);
    for (int o = 0; o < h % 4; ++o) {
      const std::uint16_t text = objects.AddChunk(std::string("Hello", 6));
      const std::uint16_t record =
          objects.AddChunk(testing::CharAttr({.font = static_cast<std::uint16_t>(0x5000 + o)}));
      objects.AddChunk(testing::TextObject(text, record), true);
      objects.AddChunk(std::string(20, '\x01'), true);  // an object of another kind
    }
    objects.AddChunk(
        testing::RunArrayChunk(attrBlocks[h % 4], 0, {testing::Run(0, 0), testing::Run(4, 1)}));
    // Spare handles up to 16.
    for (int handle = 2 + 4 * (h % 4); handle < 16; ++handle) objects.AddFreeHandle();
    vm.AddBlock(objects.Bytes());
  }
  return vm.Build();
}

const std::string& Document(int which) {
  static const std::string sample = testing::BuildSampleDocument().bytes;
  static const std::string large = LargeDocument();
  static const std::string objects = ObjectHeapsDocument();
  return which == 0 ? sample : which == 1 ? large : objects;
}

void BM_StructureReader(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<int>(state.range(0)));
  StructureScratch scratch;
  std::vector<std::uint16_t> fonts;
  for (auto _ : state) {
    MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    fonts.clear();
    benchmark::DoNotOptimize(ReadStructureFonts(source, scratch, fonts));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["fonts"] = static_cast<double>(fonts.size());
}

class Count final : public FontIdConsumer {
 public:
  bool Take(std::uint16_t) override {
    ++count;
    return true;
  }
  std::size_t count = 0;
};

void BM_PatternScan(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<int>(state.range(0)));
  const std::size_t blocks = bytes.size() / kBlockSize;
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<long>(blocks * 256));
  copy.resize(copy.size() + BlockWindow::kPadding, 0);
  for (auto _ : state) {
    Count count;
    ScanFontBlocks(copy.data(), blocks, 2, count);
    benchmark::DoNotOptimize(count.count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// 0 the small document, 1 the large one, 2 the object heaps.
BENCHMARK(BM_StructureReader)->ArgName("document")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_PatternScan)->ArgName("document")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace velor

BENCHMARK_MAIN();
