/*
 * Turns what a platform's file calls return into plain text, and builds the files and command
 * lines for whole runs, so that runs with and without reading ahead can be compared as strings.
 * The reader asks for held content before its first read and then reads the file through the
 * ordinary calls anyway, so both ways of reading leave the same kind of record. The tree is the
 * same at each call, since sizes, ids and names are computed from loop counters. The texts
 * expected of the runs depend on the names given to the tree's files.
 */
#include "support/read_ahead_checks.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "support/geos_fixture.h"
#include "support/vm_fixture.h"

namespace velor::testing {

std::string ReadEachAsAReader(Platform& platform, const std::vector<std::string>& names,
                              bool& held) {
  std::string out;
  for (const std::string& name : names) {
    int handle = -1;
    const int opened = platform.OpenFile(name, OpenStatus::kOld, Access::kRead, handle);
    out += name + " " + std::to_string(opened) + "\n";
    // A file that did not open leaves only its status line; there is no handle to read or close.
    if (opened != kStatusOk) continue;
    std::uint64_t size = 0;
    const int sized = platform.FileSize(handle, size);
    std::size_t heldSize = 0;
    int heldStatus = -1;
    if (std::uint8_t* bytes = platform.HeldContent(handle, heldSize, heldStatus)) {
      // Set but never cleared here, so the caller starts it at false and learns whether at least
      // one file was held.
      held = true;
      // Held content that is not the whole file shows in the text, which
      // then differs from that of a run without reading ahead.
      if (heldStatus != kStatusOk || heldSize != size) {
        out += "held " + std::to_string(heldStatus) + " " + std::to_string(heldSize) + "\n";
      }
      // Only the kHeldPadding bytes behind the content are overwritten. The content itself stays
      // as it was, because the reads below are to return it.
      std::fill(bytes + heldSize, bytes + heldSize + kHeldPadding, 0xEE);
    }
    std::string content;
    int read = kStatusOk;
    // Ends on a failure or on a read of no bytes, and `read` keeps the last status for the text. A
    // file of 65536 bytes takes sixteen full pieces, one of 1536 and a last empty read.
    for (;;) {
      char piece[4000];
      std::size_t got = 0;
      read = platform.ReadFile(handle, piece, sizeof piece, got);
      if (read != kStatusOk || got == 0) break;
      content.append(piece, got);
    }
    // The handle stands at the end by now, so this goes backwards. In a file of under 50 bytes,
    // such as the 11 bytes of "no document", it goes past the end; `got` starts at 0, so a read
    // that gives nothing adds no stray bytes.
    const int seek = platform.SeekFile(handle, 50);
    char again[10];
    std::size_t got = 0;
    const int reread = platform.ReadFile(handle, again, sizeof again, got);
    // One call after the other: the operands of + have no order.
    const int write = platform.WriteFile(handle, "x", 1);
    const int back = platform.SeekFile(handle, -1);
    const int closed = platform.CloseFile(handle);
    out += std::to_string(sized) + " " + std::to_string(size) + " " + std::to_string(read) + " " +
           std::to_string(content.size()) + " " + std::to_string(seek) + " " +
           std::to_string(reread) + " " + std::string(again, got) + " write " +
           std::to_string(write) + " back " + std::to_string(back) + " close " +
           std::to_string(closed) + "\n";
  }
  return out;
}

std::vector<TreeFile> ReadingAheadTree() {
  std::vector<TreeFile> files;
  for (int d = 0; d < 3; ++d) {
    for (int i = 0; i < 21; ++i) {
      const std::string name = "D" + std::to_string(d) + "/N" + std::to_string(i);
      // The order of the tests decides: 0, 10 and 20 give 1053576 bytes, 5 and 15 give 70000 (15
      // is also a multiple of 3), 3, 6, 9, 12 and 18 give 65536, and the rest stay small, as 7
      // with 580.
      const std::size_t size = i % 10 == 0  ? (1 << 20) + 5000
                               : i % 5 == 0 ? 70000
                               : i % 3 == 0 ? 65536
                                            : 300 + 40 * i;
      // `i` stays below 32, so each document has an id of its own, from 0x7000 to 0x7054 for
      // D2/N20. The cut documents use 0x7100, outside that range.
      const auto id = static_cast<std::uint16_t>(0x7000 + d * 32 + i);
      // Protocol 1 falls on 2, 8, 14 and 20, which all have version 2, so no version 1 document
      // carries it.
      const GeosHeader header = {.version = i % 3 == 1 ? 1 : 2,
                                 .longName = "N" + std::to_string(i),
                                 .token = "WP00",
                                 .protocol = std::uint16_t(i % 6 == 2 ? 1 : 0)};
      files.push_back(
          {name + ".000", DocumentWithFonts(header, {id, 0x1000, id}, size, 160, 1000 + 28 * i)});
      if (i % 4 == 0) files.push_back({name + ".TXT", "no document"});
      if (i % 7 == 0) {
        files.push_back(
            {name + "S.000", DocumentWithFonts({.version = 2, .longName = "S", .token = "WP00"},
                                               {0x7100}, 512, 160, 64)
                                 .substr(0, 100)});
      }
    }
  }
  const SampleDocument sample = BuildSampleDocument({.longName = "sample"});
  const std::string vmDocuments[] = {
      sample.bytes,
      BuildSampleDocument({.longName = "old", .protocol = 1}).bytes,
      TruncatedBlockTable(sample),
      BlockPastEnd(sample),
      HugeArrayLoop(sample),
      BuildAliasedDocument(3, 40, 8).bytes,
  };
  // The first digit is the kind of document and the second the copy: V52 is the third copy of the
  // aliased document, the name the last of the compared runs looks for.
  for (std::size_t i = 0; i < std::size(vmDocuments); ++i) {
    for (int copy = 0; copy < 3; ++copy) {
      files.push_back({"VM/V" + std::to_string(i) + std::to_string(copy) + ".000", vmDocuments[i]});
    }
  }
  return files;
}

std::vector<ComparedRun> ReadingAheadRuns() {
  return {{{"/S"}, "D2"},
          {{"/S", "/L", "--json"}, "D2"},
          {{"/S", "N1*.*", "--pattern-scan"}, "D2"},
          {{"/S", "--summary"}, "D2"},
          {{"/S", "V*.*", "--pattern-scan"}, "V52"}};
}

}  // namespace velor::testing
