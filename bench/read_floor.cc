// The least a whole run has to do with the files of a tree: open every
// regular file below a directory, read it to its end in 64 KiB pieces into
// one buffer, and close it. bench/run.sh times it beside velor.
//
//   velor_read_floor [--threads <n>|auto] <directory>
//
// Without --threads one thread walks the tree and reads each file as the
// walk finds it (the one-process floor). With --threads, <n> threads share
// the work: the main thread walks the tree, reading each directory once,
// and hands the paths of each directory's regular files, once it has read
// the directory, through a queue to <n> - 1 reading threads, each with a
// buffer of its own; when the walk is done the
// main thread reads from the queue as well. The files are handed over as
// the walk finds them, not listed first, because a run cannot know a
// tree's files before it has walked it either. "auto" takes as many
// threads as velor itself may use: one for the program and up to three
// that read ahead, one fewer than the processors the process may use (its
// affinity mask, lowered by its control group's CPU quota).
//
// Prints the number of files and bytes read and the number of threads.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPiece = 64 << 10;
constexpr unsigned kMostReaders = 3;
constexpr std::size_t kBatch = 4;

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool failed = false;
};

void ReadFile(const std::string& path, char* buffer, Totals& totals) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    totals.failed = true;
    return;
  }
  for (;;) {
    const ssize_t got = ::read(fd, buffer, kPiece);
    if (got <= 0) {
      if (got < 0) totals.failed = true;
      break;
    }
    totals.bytes += static_cast<std::uint64_t>(got);
  }
  ::close(fd);
  ++totals.files;
}

// Paths from the walk to the readers. The walk hands over the files of a
// directory together, and wakes readers only when some are waiting, so
// that the queue itself costs the readers next to nothing.
class Queue {
 public:
  void Push(std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::size_t wake = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::string& path : paths) paths_.push_back(std::move(path));
      wake = std::min(waiting_, (paths.size() + 1) / 2);
    }
    paths.clear();
    for (std::size_t i = 0; i < wake; ++i) ready_.notify_one();
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // Takes up to kBatch paths, at most half of those waiting (but one),
  // so that readers seldom meet at the lock. False when the queue is
  // closed and empty.
  bool Pop(std::vector<std::string>& paths) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (paths_.empty() && !closed_) {
      ++waiting_;
      ready_.wait(lock);
      --waiting_;
    }
    if (paths_.empty()) return false;
    const std::size_t take = std::clamp<std::size_t>(paths_.size() / 2, 1, kBatch);
    for (std::size_t i = 0; i < take; ++i) {
      paths.push_back(std::move(paths_.front()));
      paths_.pop_front();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> paths_;
  std::size_t waiting_ = 0;
  bool closed_ = false;
};

// Walks `directory`; hands its regular files to `queue` once the
// directory is read, or reads each at once into `buffer` when there is no
// queue.
void Walk(const std::string& directory, Queue* queue, char* buffer, Totals& totals) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    totals.failed = true;
    return;
  }
  std::vector<std::string> files;
  std::vector<std::string> subdirectories;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::string path = directory + "/" + name;
    if (item->d_type == DT_DIR) {
      subdirectories.push_back(std::move(path));
    } else if (item->d_type != DT_REG) {
      continue;
    } else if (queue != nullptr) {
      files.push_back(std::move(path));
    } else {
      ReadFile(path, buffer, totals);
    }
  }
  ::closedir(dir);
  if (queue != nullptr) queue->Push(files);
  for (const std::string& subdirectory : subdirectories) {
    Walk(subdirectory, queue, buffer, totals);
  }
}

void Drain(Queue& queue, char* buffer, Totals& totals) {
  std::vector<std::string> paths;
  while (queue.Pop(paths)) {
    for (const std::string& path : paths) ReadFile(path, buffer, totals);
    paths.clear();
  }
}

// The processors of the affinity mask, lowered by a CPU quota of the
// control group (cgroup v2 cpu.max, or v1 cfs_quota_us / cfs_period_us).
unsigned QuotaProcessors(const char* quotaFile, const char* periodFile) {
  const auto firstLine = [](const char* path) {
    std::string line;
    if (FILE* file = std::fopen(path, "r")) {
      char text[128];
      if (std::fgets(text, sizeof text, file) != nullptr) line = text;
      std::fclose(file);
    }
    return line;
  };
  std::string text = firstLine(quotaFile);
  if (periodFile != nullptr) text += " " + firstLine(periodFile);
  char* end = nullptr;
  const unsigned long long quota = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;  // "max", or no file
  const unsigned long long period = std::strtoull(end, nullptr, 10);
  if (quota == 0 || period == 0) return 0;
  return static_cast<unsigned>(std::min<unsigned long long>((quota + period - 1) / period, 65536));
}

unsigned UsableProcessors() {
  unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    processors = static_cast<unsigned>(CPU_COUNT(&set));
  }
  unsigned quota = QuotaProcessors("/sys/fs/cgroup/cpu.max", nullptr);
  if (quota == 0) {
    quota = QuotaProcessors("/sys/fs/cgroup/cpu/cpu.cfs_quota_us",
                            "/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  }
  if (quota != 0) processors = std::min(processors, quota);
#endif
  return std::max(processors, 1u);
}

int Usage() {
  std::fprintf(stderr, "usage: velor_read_floor [--threads <n>|auto] <directory>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 0;  // 0: the one-process floor
  int at = 1;
  if (argc == 4 && std::string(argv[1]) == "--threads") {
    const std::string value = argv[2];
    if (value == "auto") {
      threads = 1 + std::min(UsableProcessors() - 1, kMostReaders);
    } else {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || n < 1 || n > 1024) return Usage();
      threads = static_cast<unsigned>(n);
    }
    at = 3;
  } else if (argc != 2) {
    return Usage();
  }
  const std::string root = argv[at];
  Totals totals;
  static char mainBuffer[kPiece];
  if (threads <= 1) {
    Walk(root, nullptr, mainBuffer, totals);
  } else {
    Queue queue;
    std::vector<Totals> counts(threads);
    std::vector<std::vector<char>> buffers(threads, std::vector<char>(kPiece));
    std::vector<std::thread> readers;
    for (unsigned i = 1; i < threads; ++i) {
      readers.emplace_back([&, i] { Drain(queue, buffers[i].data(), counts[i]); });
    }
    Walk(root, &queue, nullptr, counts[0]);
    queue.Close();
    Drain(queue, buffers[0].data(), counts[0]);
    for (std::thread& reader : readers) reader.join();
    for (const Totals& count : counts) {
      totals.files += count.files;
      totals.bytes += count.bytes;
      totals.failed = totals.failed || count.failed;
    }
  }
  std::printf("%llu %llu %u\n", static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes), std::max(threads, 1u));
  if (totals.failed) {
    std::fprintf(stderr, "velor_read_floor: some files or directories could not be read\n");
    return 1;
  }
  return 0;
}
