// What the tests of reading ahead share on every system: the reading of
// listed files as a reader does it, and the tree and command lines over
// which whole runs with and without reading threads are compared.
#ifndef VELOR_TESTS_SUPPORT_READ_AHEAD_CHECKS_H_
#define VELOR_TESTS_SUPPORT_READ_AHEAD_CHECKS_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace velor::testing {

// Opens each of `names` through `platform` and tells everything a reader
// sees of it, a line or two each: the open's status; for a file opened its
// size, the bytes read in pieces to the end, ten bytes read after a seek to
// offset 50, and what a write and a seek before the start give. `held` is
// set where the content was offered as held (its padding is overwritten
// then, as a reader may).
std::string ReadEachAsAReader(Platform& platform, const std::vector<std::string>& names,
                              bool& held);

// A file of the compared tree: its path below the tree ('/' between
// components) and its bytes.
struct TreeFile {
  std::string path;
  std::string bytes;
};
// Documents of both versions and "not completely updated" ones, VM
// documents whose structure the readers read (whole, damaged, "not
// completely updated", larger than a slot), files over a slot's buffer and
// over the large buffers' limit, cut documents and files that are no
// documents, in the directories D0, D1, D2 and VM.
std::vector<TreeFile> ReadingAheadTree();

// A command line the runs are compared with, and a text its report holds.
struct ComparedRun {
  std::vector<std::string> arguments;
  std::string shows;
};
std::vector<ComparedRun> ReadingAheadRuns();

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_READ_AHEAD_CHECKS_H_
