#include "docscan/structure_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/file_source.h"
#include "docscan/font_scan.h"
#include "geos/graphics_string.h"
#include "support/font_collector.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/vm_fixture.h"

namespace velor {
namespace {

using testing::BuildSampleDocument;
using testing::HeapBuilder;
using testing::SampleDocument;
using testing::VmFileBuilder;

struct Result {
  int status = 0;
  std::vector<std::uint16_t> fonts;
};

Result Read(const std::string& bytes, StructureScratch& scratch) {
  MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  Result result;
  result.status = ReadStructureFonts(source, scratch, result.fonts);
  return result;
}

Result Read(const std::string& bytes) {
  StructureScratch scratch;
  return Read(bytes, scratch);
}

using Fonts = std::vector<std::uint16_t>;

TEST(StructureReader, FindsTheFontsSomethingAppliesInFileOrder) {
  const SampleDocument doc = BuildSampleDocument();
  const Result result = Read(doc.bytes);
  EXPECT_EQ(result.status, 0);
  // Not 0x0202 (no run selects it), 0x3001 (no cell uses it) or 0x7777 (an
  // element whose size is not that of its opcode).
  EXPECT_EQ(result.fonts, doc.fonts);
}

TEST(StructureReader, FindsFontsThePatternScanMisses) {
  const SampleDocument doc = BuildSampleDocument();
  const std::size_t blocks = doc.bytes.size() / kBlockSize;
  std::vector<std::uint8_t> copy(doc.bytes.begin(),
                                 doc.bytes.begin() + static_cast<long>(blocks * kBlockSize));
  copy.resize(copy.size() + BlockWindow::kPadding, 0);
  testing::FontCollector scanned;
  ScanFontBlocks(copy.data(), blocks, 2, scanned);
  EXPECT_TRUE(scanned.ids.empty());
  EXPECT_FALSE(Read(doc.bytes).fonts.empty());
}

TEST(StructureReader, ReadsAFileThroughThePlatformAsItReadsMemory) {
  const SampleDocument doc = BuildSampleDocument();
  testing::TempDir dir;
  dir.WriteFile("DOC.000", doc.bytes);
  testing::TestPlatform platform(dir.path());
  int handle = -1;
  ASSERT_EQ(platform.OpenFile("DOC.000", OpenStatus::kOld, Access::kRead, handle), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(platform.FileSize(handle, size), 0);
  FileSource source(platform, handle, size);
  StructureScratch scratch;
  Fonts fonts;
  EXPECT_EQ(ReadStructureFonts(source, scratch, fonts), 0);
  platform.CloseFile(handle);
  EXPECT_EQ(fonts, doc.fonts);
}

Result ReadFile(const std::string& bytes, StructureScratch& scratch) {
  testing::TempDir dir;
  dir.WriteFile("DOC.000", bytes);
  testing::TestPlatform platform(dir.path());
  int handle = -1;
  Result result;
  if (platform.OpenFile("DOC.000", OpenStatus::kOld, Access::kRead, handle) != 0) return result;
  FileSource source(platform, handle, bytes.size());
  result.status = ReadStructureFonts(source, scratch, result.fonts);
  platform.CloseFile(handle);
  return result;
}

TEST(StructureReader, ElementArraysStayWhileTheBlocksThatSelectThemAreReadFromAFile) {
  // The runs of a huge array, and a heap's run arrays, select elements of
  // blocks read before them into the buffer the next blocks are read into.
  VmFileBuilder vm;
  std::vector<std::uint16_t> attrBlocks;
  for (std::uint16_t font = 0x1000; font < 0x1000 + 40; font += 2) {
    HeapBuilder attrs;
    attrs.AddChunk(testing::CharAttrArrayChunk(
        {testing::CharAttr({.font = font}),
         testing::CharAttr({.font = static_cast<std::uint16_t>(font + 1)})}));
    attrBlocks.push_back(vm.AddBlock(attrs.Bytes()));
  }
  std::vector<std::string> runs;
  for (std::uint32_t r = 0; r < 300; ++r) runs.push_back(testing::Run(r, 1));
  vm.AddHugeArray(5, testing::Word(attrBlocks[0]), {runs, runs, {testing::EndRun()}});
  // 20 element blocks, more than are kept at once, named in turn.
  HeapBuilder text;
  for (int round = 0; round < 2; ++round) {
    for (const std::uint16_t block : attrBlocks) {
      text.AddChunk(testing::RunArrayChunk(block, 0, {testing::Run(0, 0), testing::Run(1, 1)}));
    }
  }
  vm.AddBlock(text.Bytes());
  const std::string bytes = vm.Build();
  const Result inMemory = Read(bytes);
  ASSERT_EQ(inMemory.status, 0);
  Fonts expected = {0x1001};
  for (std::uint16_t font = 0x1000; font < 0x1000 + 40; ++font) {
    if (font != 0x1001) expected.push_back(font);
  }
  EXPECT_EQ(inMemory.fonts, expected);
  StructureScratch scratch;
  const Result fromFile = ReadFile(bytes, scratch);
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.fonts, expected);
}

TEST(StructureReader, ReusedScratchGivesTheSameFontsAndAppendsOnlyNewOnes) {
  const SampleDocument doc = BuildSampleDocument();
  StructureScratch scratch;
  // A larger document first, then the sample, then a damaged one, then the
  // sample again: nothing carries over.
  Read(testing::HugeArrayLoop(doc), scratch);
  EXPECT_EQ(Read(doc.bytes, scratch).fonts, doc.fonts);
  EXPECT_EQ(Read(doc.bytes, scratch).fonts, doc.fonts);
  MemorySource source(reinterpret_cast<const std::uint8_t*>(doc.bytes.data()), doc.bytes.size());
  Fonts fonts = {0x2002, 0x0202};
  EXPECT_EQ(ReadStructureFonts(source, scratch, fonts), 0);
  Fonts expected = {0x2002, 0x0202};
  for (const std::uint16_t id : doc.fonts) {
    if (id != 0x2002) expected.push_back(id);
  }
  EXPECT_EQ(fonts, expected);
}

TEST(StructureReader, StopsAtDamageAndKeepsWhatItFound) {
  const SampleDocument doc = BuildSampleDocument();
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    Fonts fonts;
  };
  const Case cases[] = {
      {"truncated block table", testing::TruncatedBlockTable(doc), kStructureDamaged, {}},
      {"block past the end",
       testing::BlockPastEnd(doc),
       kStructureDamaged,
       {0x1000, 0x1200, 0x5200, 0x1A00, 0x1600, 0x2001, 0x2002, 0x2003, 0x2004}},
      {"huge-array loop",
       testing::HugeArrayLoop(doc),
       kStructureDamaged,
       {0x1000, 0x1200, 0x5200, 0x1A00, 0x1600}},
      {"no VM file",
       testing::GeosDocument({}, 2048).PutRecord(300, 0x1000).bytes(),
       kStructureNotVm,
       {}},
      {"header only", testing::GeosHeaderBytes({}), kStructureNotVm, {}},
  };
  for (const Case& c : cases) {
    const Result result = Read(c.bytes);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.fonts, c.fonts) << c.name;
  }
}

// A document of an attribute block and one heap of run arrays.
std::string RunDocument(const std::vector<std::vector<std::string>>& runArrays) {
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(
      testing::CharAttrArrayChunk({testing::CharAttr({.font = 0x1000}), testing::FreeElement(38),
                                   testing::CharAttr({.font = 0x1200})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  HeapBuilder runs;
  for (const auto& array : runArrays) runs.AddChunk(testing::RunArrayChunk(attrBlock, 0, array));
  vm.AddBlock(runs.Bytes());
  return vm.Build();
}

TEST(StructureReader, RunsMustSelectElementsThatExist) {
  using testing::Run;
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> runs;
    int status;
    Fonts fonts;
  };
  const Case cases[] = {
      {"valid", {{Run(0, 2)}, {Run(0, 0), Run(3, 2)}}, 0, {0x1200, 0x1000}},
      {"free element", {{Run(0, 2)}, {Run(0, 1)}}, kStructureDamaged, {0x1200}},
      {"beyond the array", {{Run(0, 0)}, {Run(0, 3)}, {Run(0, 2)}}, kStructureDamaged, {0x1000}},
  };
  for (const Case& c : cases) {
    const Result result = Read(RunDocument(c.runs));
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.fonts, c.fonts) << c.name;
  }
}

TEST(StructureReader, RunsOfOtherAttributesAndJunkHeapsAreNoFonts) {
  VmFileBuilder vm;
  // Paragraph-like attributes: element size 38 but array type 1.
  HeapBuilder other;
  std::string chunk = testing::CharAttrArrayChunk({testing::CharAttr({.font = 0x1000})});
  chunk[10] = 1;
  other.AddChunk(chunk);
  const std::uint16_t otherBlock = vm.AddBlock(other.Bytes());
  HeapBuilder runs;
  runs.AddChunk(testing::RunArrayChunk(otherBlock, 0, {testing::Run(0, 0)}));
  // A run array naming a block that does not exist.
  runs.AddChunk(testing::RunArrayChunk(0x7F0, 0, {testing::Run(0, 0)}));
  vm.AddBlock(runs.Bytes());
  // Bytes flagged as a heap that are none.
  vm.AddBlock(std::string(64, '\xEE'));
  const Result result = Read(vm.Build());
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.fonts.empty());
}

// An object heap whose slots place a text object and a run array behind
// `padding` free handles and another pair behind `gap` more, in a table
// that ends `tail` free handles later; each run array selects its own
// element of the attribute block and each text object has its own record.
// When `damaged`, the second run array selects an element that does not
// exist.
struct SlotLayout {
  int padding;
  int gap;
  int tail;
  bool damaged = false;
};

std::string SlotDocument(const SlotLayout& layout) {
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(testing::CharAttrArrayChunk({testing::CharAttr({.font = 0x1000}),
                                              testing::CharAttr({.font = 0x1001}),
                                              testing::CharAttr({.font = 0x1002})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  HeapBuilder objects(2);
  const auto addPair = [&](std::uint16_t element, std::uint16_t font) {
    const std::uint16_t text = objects.AddChunk(std::string("Hi", 3));
    const std::uint16_t record = objects.AddChunk(testing::CharAttr({.font = font}));
    objects.AddChunk(testing::TextObject(text, record), true);
    objects.AddChunk(testing::RunArrayChunk(attrBlock, 0, {testing::Run(0, element)}));
  };
  for (int i = 0; i < layout.padding; ++i) objects.AddFreeHandle();
  addPair(1, 0x5001);
  for (int i = 0; i < layout.gap; ++i) objects.AddFreeHandle();
  addPair(layout.damaged ? 7 : 2, 0x5002);
  for (int i = 0; i < layout.tail; ++i) objects.AddFreeHandle();
  vm.AddBlock(objects.Bytes());
  return vm.Build();
}

TEST(StructureReader, FindsRunsAndTextObjectsInEverySlotOfATable) {
  // Free handles shift the chunks across every place in the groups of
  // slots and of object flags the reader looks at together, and tables end
  // at every place in them.
  for (int padding = 0; padding <= 9; ++padding) {
    for (int gap = 0; gap <= 8; gap += 1 + gap / 2) {
      for (int tail = 0; tail <= 4; ++tail) {
        const std::string name = "padding " + std::to_string(padding) + ", gap " +
                                 std::to_string(gap) + ", tail " + std::to_string(tail);
        // The runs of a heap come before its text objects.
        const Result whole = Read(SlotDocument({padding, gap, tail}));
        EXPECT_EQ(whole.status, 0) << name;
        EXPECT_EQ(whole.fonts, (Fonts{0x1001, 0x1002, 0x5001, 0x5002})) << name;
        // Damage in the heap's runs ends the reading before its text objects.
        const Result damaged = Read(SlotDocument({padding, gap, tail, true}));
        EXPECT_EQ(damaged.status, kStructureDamaged) << name;
        EXPECT_EQ(damaged.fonts, (Fonts{0x1001})) << name;
      }
    }
  }
}

// A heap of object type whose first chunk is `flags` (or a free handle when
// `flags` is empty), followed by a run array selecting 0x1000 and, behind
// `freeHandles` free handles, a text object (when the flags mark it as one)
// whose record names 0x5200.
std::string FlagsDocument(const std::string& flags, int freeHandles = 0) {
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(testing::CharAttrArrayChunk({testing::CharAttr({.font = 0x1000})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  HeapBuilder heap;
  if (flags.empty()) {
    heap.AddFreeHandle();
  } else {
    heap.AddChunk(flags);
  }
  heap.AddChunk(testing::RunArrayChunk(attrBlock, 0, {testing::Run(0, 0)}));
  const std::uint16_t text = heap.AddChunk(std::string("Hi", 3));
  const std::uint16_t record = heap.AddChunk(testing::CharAttr({.font = 0x5200}));
  for (int i = 0; i < freeHandles; ++i) heap.AddFreeHandle();
  heap.AddChunk(testing::TextObject(text, record));
  std::string bytes = heap.Bytes();
  bytes[6] = 2;  // the heap type: objects
  vm.AddBlock(bytes);
  return vm.Build();
}

TEST(StructureReader, AnObjectHeapGivesTheFontsOfItsRunsWhateverItsFlagsSay) {
  using std::string_literals::operator""s;
  struct Case {
    const char* name;
    std::string flags;
    int freeHandles;
    Fonts fonts;
  };
  const Case cases[] = {
      {"the text object flagged", "\0\0\0\0\x01"s, 0, {0x1000, 0x5200}},
      {"other flag bits only", "\0\x02\0\0\xFE"s, 0, {0x1000}},
      {"no object flagged", "\0\0\0\0\0"s, 0, {0x1000}},
      {"flags shorter than the table", "\0\0\0\0"s, 0, {0x1000}},
      {"no flags chunk", "", 0, {0x1000}},
      // The text object is the one chunk of the second eight slots, all of
      // them flagged.
      {"free handles flagged as objects",
       "\0\0\0\0"s + std::string(12, '\x01'),
       11,
       {0x1000, 0x5200}},
  };
  for (const Case& c : cases) {
    const Result result = Read(FlagsDocument(c.flags, c.freeHandles));
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.fonts, c.fonts) << c.name;
  }
}

// Run arrays naming `blocks` attribute blocks in turn, first element 0 of
// each, then element 1 of each in the reverse order; block b holds 0x1000 +
// b and 0x2000 + b + `shift`. Every third block holds the same elements as
// paragraph attributes (array type 1), which give no fonts, and one run
// array names a block that does not exist.
std::string ManyElementBlocks(int blocks, std::uint16_t shift) {
  VmFileBuilder vm;
  std::vector<std::uint16_t> handles;
  for (int b = 0; b < blocks; ++b) {
    HeapBuilder attrs;
    std::string chunk = testing::CharAttrArrayChunk(
        {testing::CharAttr({.font = static_cast<std::uint16_t>(0x1000 + b)}),
         testing::CharAttr({.font = static_cast<std::uint16_t>(0x2000 + b + shift)})});
    if (b % 3 == 2) chunk[10] = 1;
    attrs.AddChunk(chunk);
    handles.push_back(vm.AddBlock(attrs.Bytes()));
  }
  HeapBuilder runs;
  for (int b = 0; b < blocks; ++b) {
    runs.AddChunk(testing::RunArrayChunk(handles[b], 0, {testing::Run(0, 0)}));
  }
  runs.AddChunk(testing::RunArrayChunk(0x7F0, 0, {testing::Run(0, 1)}));
  for (int b = blocks - 1; b >= 0; --b) {
    runs.AddChunk(testing::RunArrayChunk(handles[b], 0, {testing::Run(0, 1)}));
  }
  vm.AddBlock(runs.Bytes());
  return vm.Build();
}

Fonts ManyElementBlocksFonts(int blocks, std::uint16_t shift) {
  Fonts fonts;
  for (int b = 0; b < blocks; ++b) {
    if (b % 3 != 2) fonts.push_back(static_cast<std::uint16_t>(0x1000 + b));
  }
  for (int b = blocks - 1; b >= 0; --b) {
    if (b % 3 != 2) fonts.push_back(static_cast<std::uint16_t>(0x2000 + b + shift));
  }
  return fonts;
}

TEST(StructureReader, RunArraysTakeTheElementsOfTheBlockEachNames) {
  // More element blocks than the reader keeps at once, so that blocks share
  // its places; then the same layout with other fonts, with the scratch of
  // the first document.
  StructureScratch scratch;
  for (const int blocks : {1, 2, 17, 40}) {
    for (const std::uint16_t shift : {0, 0x100}) {
      const Result result = Read(ManyElementBlocks(blocks, shift), scratch);
      EXPECT_EQ(result.status, 0) << blocks;
      EXPECT_EQ(result.fonts, ManyElementBlocksFonts(blocks, shift)) << blocks << " " << shift;
    }
  }
}

// A document of a cell block of `fontId` padded to `size` bytes.
std::uint16_t AddCellBlock(VmFileBuilder& vm, std::uint16_t fontId, std::size_t size) {
  HeapBuilder cells;
  cells.AddChunk(testing::CellAttrArrayChunk({fontId}, {1}));
  std::string bytes = cells.Bytes();
  bytes.resize(size, '\0');
  return vm.AddBlock(bytes);
}

TEST(StructureReader, BlocksThatClaimMoreThanTheFileEndTheReadingAlikeInMemoryAndFromAFile) {
  // Three entries name the same large block, so that the blocks claim more
  // bytes than the file holds: the reading stops when the blocks read would
  // exceed the file, before the block behind them.
  VmFileBuilder vm;
  const std::uint16_t large = AddCellBlock(vm, 0x3000, 2000);
  const std::uint16_t first = AddCellBlock(vm, 0x3001, 128);
  const std::uint16_t second = AddCellBlock(vm, 0x3002, 128);
  AddCellBlock(vm, 0x3003, 128);
  std::string bytes = vm.Build();
  const std::size_t largeEntry = vm.EntryOffset(bytes, large);
  for (const std::uint16_t copy : {first, second}) {
    bytes.replace(vm.EntryOffset(bytes, copy) + 6, 6, bytes.substr(largeEntry + 6, 6));
  }
  const Result inMemory = Read(bytes);
  EXPECT_EQ(inMemory.status, kStructureDamaged);
  EXPECT_EQ(inMemory.fonts, (Fonts{0x3000}));

  testing::TempDir dir;
  dir.WriteFile("DOC.000", bytes);
  testing::TestPlatform platform(dir.path());
  int handle = -1;
  ASSERT_EQ(platform.OpenFile("DOC.000", OpenStatus::kOld, Access::kRead, handle), 0);
  FileSource source(platform, handle, bytes.size());
  StructureScratch scratch;
  Fonts fonts;
  EXPECT_EQ(ReadStructureFonts(source, scratch, fonts), kStructureDamaged);
  platform.CloseFile(handle);
  EXPECT_EQ(fonts, inMemory.fonts);

  // Without the copies the blocks fit, and every one is read.
  EXPECT_EQ(Read(vm.Build()).fonts, (Fonts{0x3000, 0x3001, 0x3002, 0x3003}));
}

class FailingSource final : public DocumentSource {
 public:
  explicit FailingSource(const std::string& bytes, std::uint64_t failAt)
      : bytes_(bytes), failAt_(failAt) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset + size > failAt_) return 6123;
    MemorySource memory(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size());
    return memory.ReadAt(offset, buffer, size, got);
  }

 private:
  const std::string& bytes_;
  std::uint64_t failAt_;
};

TEST(StructureReader, AReadFailureOfTheSourceIsReturned) {
  const SampleDocument doc = BuildSampleDocument();
  // Fails inside the cell block, the last block before the VM header, and
  // then on the file's first read.
  for (const std::uint64_t failAt : {std::uint64_t{doc.bytes.size() - 200}, std::uint64_t{300}}) {
    FailingSource source(doc.bytes, failAt);
    StructureScratch scratch;
    Fonts fonts;
    EXPECT_EQ(ReadStructureFonts(source, scratch, fonts), 6123) << failAt;
  }
}

// A file of `size` bytes that stores only `bytes`, zeros behind them (as a
// sparse file reads), and counts what is read of it.
class SparseSource final : public DocumentSource {
 public:
  SparseSource(const std::string& bytes, std::uint64_t size) : bytes_(bytes), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = offset >= size_ ? 0
                          : static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, got);
    if (offset < bytes_.size()) {
      std::memcpy(out, bytes_.data() + offset,
                  std::min<std::size_t>(got, bytes_.size() - static_cast<std::size_t>(offset)));
    }
    bytesRead += got;
    return kStatusOk;
  }
  std::uint64_t bytesRead = 0;

 private:
  const std::string& bytes_;
  std::uint64_t size_;
};

TEST(StructureReader, MemoryAndReadingStayBoundedWhateverTheDocumentsSize) {
  // Blocks of zeros spread over a sparse file: none of them can be a heap,
  // so only their first bytes are read, and the memory held is that of two
  // blocks, for 64 KiB as for 1 GiB.
  struct Case {
    std::uint64_t size;
    std::size_t blocks;
  };
  for (const Case& c : {Case{std::uint64_t{1} << 20, 8}, Case{std::uint64_t{1} << 30, 5400}}) {
    const testing::SparseDocument doc = testing::BuildSparseDocument(c.size, c.blocks);
    SparseSource source(doc.bytes, doc.size);
    StructureScratch scratch;
    Fonts fonts;
    EXPECT_EQ(ReadStructureFonts(source, scratch, fonts), 0) << c.size;
    EXPECT_EQ(fonts, doc.fonts) << c.size;
    EXPECT_LE(scratch.file.bufferBytes(), 3 * 65536u) << c.size;
    // The file and VM headers, the block table, the real block, and 16
    // bytes of each block of zeros.
    EXPECT_LE(source.bytesRead, doc.bytes.size() + 16 * c.blocks + 1024) << c.size;
  }
}

TEST(StructureReader, WorkFollowsTheBytesWhenEveryHandleNamesOneRunArray) {
  // Each heap of about 64 KiB points 16,000 handles at one run array of
  // 6,000 runs: the array is read once per heap, so 100 such heaps cost
  // 100 times what one costs.
  constexpr std::size_t kRuns = 6000;
  StructureScratch scratch;
  for (const std::size_t blocks : {std::size_t{1}, std::size_t{100}}) {
    const testing::AliasedDocument doc = testing::BuildAliasedDocument(blocks, kRuns, 16000);
    const Result result = Read(doc.bytes, scratch);
    EXPECT_EQ(result.status, 0) << blocks;
    EXPECT_EQ(result.fonts, doc.fonts) << blocks;
    EXPECT_EQ(scratch.work.arrayChunks, blocks) << blocks;
    EXPECT_EQ(scratch.work.elements, blocks * (kRuns + 1)) << blocks;
  }
}

// A heap whose `arrays` run arrays (1: one sound array) start 14 bytes
// apart and share one list of `runs` runs behind their headers, each
// selecting element 0 of an attribute array with font 0x1000.
std::string StackedRunArrays(std::size_t arrays, std::size_t runs) {
  using testing::Word;
  HeapBuilder heap;
  const std::uint16_t attrs =
      heap.AddChunk(testing::CharAttrArrayChunk({testing::CharAttr({.font = 0x1000})}));
  const std::size_t runsAt = 14 * arrays - 2;
  const std::size_t size = runsAt + 5 * runs;
  std::string blob;
  for (std::size_t j = 0; j < arrays; ++j) {
    if (j > 0) blob += Word(static_cast<std::uint16_t>(size - 14 * j + 2));
    blob += Word(static_cast<std::uint16_t>(runs)) + Word(5) + Word(0) +
            Word(static_cast<std::uint16_t>(runsAt - 14 * j)) + Word(0) + Word(attrs);
  }
  for (std::size_t r = 0; r + 1 < runs; ++r) blob += testing::Run(static_cast<std::uint32_t>(r), 0);
  blob += testing::EndRun();
  const std::uint16_t first = heap.AddChunk(blob);
  for (std::size_t j = 1; j < arrays; ++j) heap.AddFreeHandle();
  std::string bytes = heap.Bytes();
  const std::size_t table = LoadWord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2);
  const std::size_t at = LoadWord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + first);
  for (std::size_t j = 1; j < arrays; ++j) {
    bytes.replace(table + 2 * (j + 1), 2, Word(static_cast<std::uint16_t>(at + 14 * j)));
  }
  return bytes;
}

TEST(StructureReader, ArraysThatOverlapInAHeapAreDamage) {
  // Heaps of 64 KiB: one array, or 2,000 arrays that overlap and share
  // 6,000 runs (12 million runs if each were read); the cell block behind
  // them is not read once the heap is found damaged.
  struct Case {
    std::size_t arrays;
    int status;
    Fonts fonts;
  };
  for (const Case& c : {Case{1, 0, {0x1000, 0x3000}}, Case{2000, kStructureDamaged, {0x1000}}}) {
    VmFileBuilder vm;
    vm.AddBlock(StackedRunArrays(c.arrays, 6000));
    AddCellBlock(vm, 0x3000, 128);
    StructureScratch scratch;
    const Result result = Read(vm.Build(), scratch);
    EXPECT_EQ(result.status, c.status) << c.arrays;
    EXPECT_EQ(result.fonts, c.fonts) << c.arrays;
    EXPECT_LE(scratch.work.elements, 2 * 6000u) << c.arrays;
  }
}

TEST(StructureReader, ElementBlocksReadOverAndOverAreDamage) {
  // 32 element blocks of 60 KiB and 2,400 run arrays naming them: in
  // groups, each block is read once; in turn, every array would read its
  // block again (146 MB for a 2 MB file), and the reading stops once the
  // blocks read again pass four times the file's size.
  struct Case {
    const char* name;
    bool inTurn;
    int status;
  };
  for (const Case& c : {Case{"in groups", false, 0}, Case{"in turn", true, kStructureDamaged}}) {
    VmFileBuilder vm;
    std::vector<std::uint16_t> blocks;
    for (std::uint16_t b = 0; b < 32; ++b) {
      std::vector<std::string> elements(
          1600, testing::CharAttr({.font = static_cast<std::uint16_t>(0x1000 + b)}));
      HeapBuilder attrs;
      attrs.AddChunk(testing::CharAttrArrayChunk(elements));
      blocks.push_back(vm.AddBlock(attrs.Bytes()));
    }
    HeapBuilder text;
    for (std::size_t i = 0; i < 2400; ++i) {
      const std::uint16_t block = c.inTurn ? blocks[i % 32] : blocks[i / 75];
      text.AddChunk(testing::RunArrayChunk(block, 0, {testing::Run(0, 0)}));
    }
    vm.AddBlock(text.Bytes());
    const std::string bytes = vm.Build();
    StructureScratch scratch;
    const Result inMemory = Read(bytes, scratch);
    EXPECT_EQ(inMemory.status, c.status) << c.name;
    EXPECT_LE(scratch.work.referredBytes, 4 * bytes.size() + (1u << 20) + 65536) << c.name;
    // The fonts found before the reading stopped are kept, in order.
    ASSERT_FALSE(inMemory.fonts.empty()) << c.name;
    if (!c.inTurn) {
      EXPECT_EQ(inMemory.fonts.size(), 32u);
    }
    for (std::size_t i = 0; i < inMemory.fonts.size(); ++i) {
      EXPECT_EQ(inMemory.fonts[i], 0x1000 + i) << c.name;
    }
    const Result fromFile = ReadFile(bytes, scratch);
    EXPECT_EQ(fromFile.status, inMemory.status) << c.name;
    EXPECT_EQ(fromFile.fonts, inMemory.fonts) << c.name;
  }
}

TEST(GraphicsString, OnlyWellFormedElementsNameFonts) {
  struct Case {
    const char* name;
    std::string element;
    Fonts fonts;
  };
  std::string shortField = testing::TextFieldOp({{"abc", 0x2003}});
  shortField.pop_back();
  std::string overCount = testing::TextFieldOp({{"abc", 0x2003}});
  overCount[1] = 2;  // fewer characters than the run holds
  const Case cases[] = {
      {"set font", testing::SetFontOp(0x2001), {0x2001}},
      {"set text attributes", testing::SetTextAttrOp(0x2002), {0x2002}},
      {"text field", testing::TextFieldOp({{"a", 0x2003}, {"bc", 0x2004}}), {0x2003, 0x2004}},
      {"empty text field", testing::TextFieldOp({}), {}},
      {"set font too long", testing::SetFontOp(0x2001) + "x", {}},
      {"text field cut short", shortField, {}},
      {"runs beyond the characters", overCount, {}},
      {"other opcode", std::string(6, '\x10'), {}},
  };
  for (const Case& c : cases) {
    Fonts fonts;
    ForEachGStringFont({reinterpret_cast<const std::uint8_t*>(c.element.data()), c.element.size()},
                       [&fonts](std::uint16_t id) { fonts.push_back(id); });
    EXPECT_EQ(fonts, c.fonts) << c.name;
  }
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

// Counts the reads and seeks of the files it opens, and fails every read
// that reaches `failFrom` and beyond.
class CountingPlatform final : public testing::TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    ++reads;
    if (position_ + size > failFrom) {
      got = 0;
      return kStatusOtherBase + 5;  // EIO
    }
    const int status = TestPlatform::ReadFile(handle, buffer, size, got);
    position_ += got;
    return status;
  }
  int SeekFile(int handle, std::int64_t offset) override {
    ++seeks;
    position_ = static_cast<std::uint64_t>(offset);
    return TestPlatform::SeekFile(handle, offset);
  }
  int reads = 0;
  int seeks = 0;
  std::uint64_t failFrom = ~std::uint64_t{0};

 private:
  std::uint64_t position_ = 0;
};

struct Counted {
  int status = -1;
  Fonts fonts;
  int reads = 0;
  int seeks = 0;
};

// The structure of `bytes` read from a file, through windows or not, with
// reads failing from `failFrom` on.
Counted ReadCounted(const std::string& bytes, FileWindows* windows,
                    std::uint64_t failFrom = ~std::uint64_t{0}) {
  testing::TempDir dir;
  dir.WriteFile("DOC.000", bytes);
  CountingPlatform platform(dir.path());
  platform.failFrom = failFrom;
  Counted counted;
  int handle = -1;
  if (platform.OpenFile("DOC.000", OpenStatus::kOld, Access::kRead, handle) != 0) return counted;
  // As the document reader leaves it: read to its end by the scan first.
  std::string all(bytes.size(), '\0');
  std::size_t got = 0;
  platform.ReadFile(handle, all.data(), all.size(), got);
  platform.reads = 0;
  FileSource source(platform, handle, bytes.size(), windows);
  StructureScratch scratch;
  counted.status = ReadStructureFonts(source, scratch, counted.fonts);
  counted.reads = platform.reads;
  counted.seeks = platform.seeks;
  platform.CloseFile(handle);
  return counted;
}

// Through windows a large document's structure is read in few large reads,
// with the fonts and status of the reading without them, also where the
// file fails part of the way; a small document costs at most a read or two
// per window it touches.
TEST(FileSource, WindowsGiveTheSameStructureInFewReads) {
  const std::string sample = BuildSampleDocument().bytes;
  const std::string aliased = testing::BuildAliasedDocument(20, 600, 2000).bytes;
  struct Case {
    const char* name;
    const std::string* bytes;
    std::uint64_t failFrom;
  };
  const Case cases[] = {
      {"sample", &sample, ~std::uint64_t{0}},
      {"aliased", &aliased, ~std::uint64_t{0}},
      {"aliased, failing from its middle", &aliased, aliased.size() / 2},
      {"aliased, failing near its start", &aliased, 3000},
  };
  FileWindows windows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Counted direct = ReadCounted(*c.bytes, nullptr, c.failFrom);
    const Counted windowed = ReadCounted(*c.bytes, &windows, c.failFrom);
    EXPECT_EQ(windowed.status, direct.status);
    EXPECT_EQ(windowed.fonts, direct.fonts);
    if (c.failFrom != ~std::uint64_t{0}) {
      EXPECT_NE(direct.status, 0);
      continue;
    }
    EXPECT_FALSE(direct.fonts.empty());
    const std::size_t windowCount = c.bytes->size() / FileWindows::kWindowSize + 1;
    EXPECT_LE(static_cast<std::size_t>(windowed.reads), 2 * windowCount + 8)
        << "direct: " << direct.reads;
    EXPECT_LT(windowed.reads, direct.reads);
  }
}

// A real scrapbook of about 780 KB whose structure is read in some 1,900
// small pieces without windows is read in a few dozen through them.
TEST(FileSource, WindowsReadARealScrapbookInFewReads) {
  const std::filesystem::path path = std::filesystem::path(VELOR_CORPUS_DIR) / "BORDERS_.000";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no corpus file " << path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Counted direct = ReadCounted(bytes, nullptr);
  FileWindows windows;
  const Counted windowed = ReadCounted(bytes, &windows);
  EXPECT_EQ(windowed.status, direct.status);
  EXPECT_EQ(windowed.fonts, direct.fonts);
  EXPECT_GT(direct.reads, 1000);
  EXPECT_LE(static_cast<std::size_t>(windowed.reads),
            2 * (bytes.size() / FileWindows::kWindowSize + 1))
      << "direct: " << direct.reads;
}

}  // namespace
}  // namespace velor
