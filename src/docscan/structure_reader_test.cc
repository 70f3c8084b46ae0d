#include "docscan/structure_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/font_scan.h"
#include "docscan/graphics_string.h"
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
