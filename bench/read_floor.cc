// The least a whole run has to do with the files of a tree: open every
// regular file below a directory, read it to its end in 64 KiB pieces into
// one buffer, and close it. bench/run.sh times it beside velor and cat (cat
// maps a fresh buffer for every file, so it pays page faults a reader with
// one buffer does not).
//
//   velor_read_floor <directory>
//
// Prints the number of files and bytes read.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kPiece = 64 << 10;
alignas(64) char buffer[kPiece];

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool failed = false;
};

void ReadTree(const std::string& directory, Totals& totals) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    totals.failed = true;
    return;
  }
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    if (item->d_type == DT_DIR) {
      ReadTree(path, totals);
      continue;
    }
    if (item->d_type != DT_REG) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      totals.failed = true;
      continue;
    }
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0) totals.failed = true;
        break;
      }
      totals.bytes += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    ++totals.files;
  }
  ::closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velor_read_floor <directory>\n");
    return 2;
  }
  Totals totals;
  ReadTree(argv[1], totals);
  std::printf("%llu %llu\n", static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes));
  if (totals.failed) {
    std::fprintf(stderr, "velor_read_floor: some files or directories could not be read\n");
    return 1;
  }
  return 0;
}
