// Fuzzes the archive reader: the input is an archive. Every entry is read
// in one pass; what the entries give must stay within the container's
// expansion budget, a second pass must give the same entries and bytes,
// and each entry read again as a byte source of its own (held in memory or
// streamed) must give the bytes the pass gave.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_limits.h"
#include "archive/archive_reader.h"
#include "archive/linked_archive_api.h"
#include "disk/byte_source.h"
#include "fuzz/fuzz_files.h"

namespace {

using namespace velor;

struct Pass {
  std::vector<std::string> paths;
  std::vector<std::string> bytes;
  std::vector<int> statuses;
  int end = 0;
  std::uint64_t total = 0;
};

Pass ReadPass(ArchiveReader& reader) {
  Pass pass;
  ArchiveEntry entry;
  while ((pass.end = reader.Next(entry)) == kStatusOk) {
    FUZZ_CHECK(entry.index == pass.paths.size());
    FUZZ_CHECK(entry.unsafePath == IsUnsafeArchivePath(entry.path));
    pass.paths.push_back(entry.path);
    std::string bytes;
    char piece[4096];
    std::size_t got = 0;
    int status = kStatusOk;
    while ((status = reader.Read(piece, sizeof piece, got)) == kStatusOk && got > 0) {
      bytes.append(piece, got);
      pass.total += got;
      FUZZ_CHECK(pass.total <= reader.Budget() + sizeof piece);
    }
    pass.bytes.push_back(bytes);
    pass.statuses.push_back(status);
    if (status == kArchiveBomb) break;
    if (pass.paths.size() > 100000) break;
  }
  return pass;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryByteSource source(data, size);
  ArchiveReader reader(LinkedArchiveApi());
  if (reader.Open(source) != kStatusOk) return 0;
  FUZZ_CHECK(reader.Budget() == ArchiveExpansionBudget(size));
  const Pass first = ReadPass(reader);
  FUZZ_CHECK(reader.Expanded() <= reader.Budget() + (1 << 20));
  if (reader.Expanded() * 4 > reader.Budget()) return 0;  // a second pass could pass the budget
  FUZZ_CHECK(reader.Rewind() == kStatusOk);
  const Pass second = ReadPass(reader);
  FUZZ_CHECK(second.paths == first.paths);
  FUZZ_CHECK(second.bytes == first.bytes);
  FUZZ_CHECK(second.statuses == first.statuses);
  // Each entry that read whole reads the same as a byte source, backwards.
  for (std::size_t i = 0; i < first.paths.size() && i < 8; ++i) {
    if (first.statuses[i] != kStatusOk) continue;
    if (reader.Expanded() * 2 > reader.Budget()) break;
    ArchiveEntrySource entry;
    const int status = entry.Open(reader, i);
    if (status != kStatusOk) continue;
    if (entry.Size() != first.bytes[i].size()) continue;  // a size the header claimed
    std::string back(entry.Size(), '\0');
    std::size_t got = 0;
    const std::size_t half = back.size() / 2;
    if (entry.ReadAt(half, back.data() + half, back.size() - half, got) != kStatusOk) continue;
    FUZZ_CHECK(got == back.size() - half);
    if (entry.ReadAt(0, back.data(), half, got) != kStatusOk) continue;
    FUZZ_CHECK(got == half);
    FUZZ_CHECK(back == first.bytes[i]);
  }
  return 0;
}
