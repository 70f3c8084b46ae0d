// ReadAhead opens and reads, on a few threads of its own, the files the
// directory walk has said it will open next, while the program is still
// busy with the files before them: the file system's work for the next
// documents overlaps the scan and the report of the current one. A file of
// up to kWholeLimit bytes is read whole and closed at once; a larger one is
// only opened, and handed over open. What was found for a file is taken in
// the order the files were announced; taking one drops those announced
// before it that were not taken. The memory is a fixed number of slots of
// kWholeLimit bytes each, however many files a run reads.
//
// A thread that takes a file nobody has started on yet reads it itself, so
// that one worker on a machine of two processors is never waited for idly.
#ifndef VELOR_PLATFORM_POSIX_READ_AHEAD_H_
#define VELOR_PLATFORM_POSIX_READ_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velor {

class ReadAhead {
 public:
  // Files up to this size are read whole.
  static constexpr std::size_t kWholeLimit = 64 << 10;
  // Writable bytes behind the content of a file read whole.
  static constexpr std::size_t kPadding = 256;

  // A directory held open for the announced files in it: its descriptor
  // is closed when the last of them has been opened.
  class Directory {
   public:
    explicit Directory(int fd) : fd_(fd) {}
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }

   private:
    int fd_;
  };

  // What was found for one file.
  struct Result {
    int openError = 0;             // errno of a failed open, else 0
    bool regular = true;           // false: what was opened is no regular file
    int fd = -1;                   // the file, open, when it was not read whole
    std::uint64_t size = 0;        // its size at the open
    std::uint8_t* data = nullptr;  // the content of a file read whole
    std::size_t held = 0;          // bytes of it
    int readError = 0;             // errno of the read that ended it early, else 0
  };

  // Up to `threads` threads (started with the first announcement) and
  // `slots` files under way at a time.
  ReadAhead(unsigned threads, std::size_t slots);
  // Waits for the threads, closes what was opened and not taken.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Announces the file `name` of `directory`, to be taken as `key`. False
  // when every slot is in use: the file is then not read ahead. Threads
  // that are looking for work start on it at once; sleeping ones are woken
  // at the next Take, so that a few files announced together wake them
  // once.
  bool Announce(const std::shared_ptr<Directory>& directory, std::string_view name,
                std::string_view key);
  // The slot of the file announced as `key`, once it has been opened and
  // read; it stays the caller's until Release. -1 when no such file is
  // announced. Files announced before it and not taken are dropped.
  int Take(std::string_view key);
  // What was found for a taken slot. The caller may take over `fd` (and
  // then sets it to -1) and change the bytes of `data` and the padding
  // behind them.
  Result& ResultOf(int slot) { return slots_[static_cast<std::size_t>(slot)].result; }
  // Gives a taken slot back, closing its file if it is still open.
  void Release(int slot);

 private:
  enum class State { kFree, kQueued, kWorking, kReady, kTaken, kDropped };
  struct Slot {
    State state = State::kFree;
    // Set (besides `state`) once the file is fetched, so that a taker can
    // look for it for a moment without the lock before it sleeps.
    std::atomic<bool> fetched{false};
    std::uint64_t order = 0;
    std::string key;
    std::string name;
    std::shared_ptr<Directory> directory;
    std::unique_ptr<std::uint8_t[]> buffer;
    Result result;
  };

  void Work();
  // Opens and reads the file of `slot` (no lock held); the slot is the
  // caller's while it does.
  static void Fetch(Slot& slot);
  // Closes the file of a slot nobody will take and frees it.
  static void Discard(Slot& slot);
  // Runs Fetch on `slot` without the lock, and marks it ready (or frees it
  // when it was dropped meanwhile).
  void FetchUnlocked(Slot& slot, std::unique_lock<std::mutex>& lock);

  // The oldest queued slot, or nullptr; the lock is held.
  Slot* OldestQueued();

  // Turns of a busy wait: an idle thread's look for more before it naps
  // (some tens of microseconds), and a taker's wait for a file being read.
  static constexpr int kIdleSpins = 2000;
  static constexpr int kTakeSpins = 20000;
  // Naps of an idle thread before it sleeps until woken (50 microseconds,
  // doubled each time: about 13 milliseconds in all).
  static constexpr int kNaps = 8;

  const unsigned threadCount_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  bool threadsRefused_ = false;  // the system gave no more threads

  std::mutex mutex_;
  std::condition_variable work_;  // a slot was queued, or the end
  std::condition_variable done_;  // a slot was fetched
  // Slots queued; read without the lock by threads looking for work.
  std::atomic<std::size_t> queued_{0};
  std::atomic<bool> stopping_{false};
  std::size_t sleeping_ = 0;  // threads asleep for want of work
  bool wake_ = false;         // they are to be woken at the next Take
  std::size_t waiting_ = 0;   // takers waiting for a slot being fetched
  std::uint64_t nextOrder_ = 0;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_POSIX_READ_AHEAD_H_
