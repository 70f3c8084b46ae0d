// Fuzzes the structure reader: the input is a document file. The reader
// runs over it in memory and through the platform from a file, and again
// in memory with the scratch it used before; all three must agree, the
// fonts must hold no 0 and no identifier twice, and the work done must stay
// in proportion to the input's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "docscan/file_source.h"
#include "docscan/structure_reader.h"
#include "fuzz/fuzz_files.h"
#include "geos/document_source.h"
#include "support/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir = WorkDirectory({});
  WriteInput(dir, "DOC.000", AsText(data, size));

  StructureScratch scratch;
  MemorySource memory(data, size);
  std::vector<std::uint16_t> fonts;
  const int status = ReadStructureFonts(memory, scratch, fonts);
  FUZZ_CHECK(status == kStatusOk || status == kStructureNotVm || status == kStructureDamaged);
  std::vector<bool> seen(65536, false);
  for (const std::uint16_t id : fonts) {
    FUZZ_CHECK(id != 0);
    FUZZ_CHECK(!seen[id]);
    seen[id] = true;
  }

  // The work follows the bytes, whatever they hold: runs and cells are
  // read once per heap, and blocks referred to are read again up to four
  // times the file's size (graphics string elements take 2 bytes at least).
  FUZZ_CHECK(scratch.work.referredBytes <= 4 * std::uint64_t{size} + (1 << 20) + 0xFFFF);
  FUZZ_CHECK(scratch.work.elements <= 3 * std::uint64_t{size} + (1 << 20));

  std::vector<std::uint16_t> again;
  FUZZ_CHECK(ReadStructureFonts(memory, scratch, again) == status);
  FUZZ_CHECK(again == fonts);

  testing::TestPlatform platform(dir.path());
  int handle = -1;
  FUZZ_CHECK(platform.OpenFile("DOC.000", OpenStatus::kOld, Access::kRead, handle) == kStatusOk);
  std::uint64_t fileSize = 0;
  FUZZ_CHECK(platform.FileSize(handle, fileSize) == kStatusOk && fileSize == size);
  FileSource file(platform, handle, fileSize);
  std::vector<std::uint16_t> fromFile;
  FUZZ_CHECK(ReadStructureFonts(file, scratch, fromFile) == status);
  FUZZ_CHECK(platform.CloseFile(handle) == kStatusOk);
  FUZZ_CHECK(fromFile == fonts);
  return 0;
}
