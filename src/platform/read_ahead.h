// ReadAhead opens and reads, on a few threads of its own, the files the
// directory walk has said it will open next, while the program is still
// busy with the files before them: the file system's work for the next
// documents overlaps the scan and the report of the current one. A file of
// up to kHeldLimit bytes is read whole, in one read, and closed at once; a
// larger one is only opened, and handed over open. What was found for a
// file is taken in the order the files were announced; taking one drops
// those announced before it that were not taken. The memory is a fixed
// number of slots of kWholeLimit bytes each and kLargeBuffers buffers of
// kHeldLimit bytes that the slots share for files larger than kWholeLimit,
// however many files a run reads: a file too large for its slot that finds
// no large buffer free is handed over open.
//
// A thread that takes a file nobody has started on yet reads it itself, so
// that one worker on a machine of two processors is never waited for idly;
// with one reader it also reads the files after its own while it waits.
//
// The readers hold descriptors of their own while they read; where the
// process has few, an open may fail for want of one (EMFILE, ENFILE). Such
// a file is not reported as unreadable: it is given back, to be opened by
// the taker once the readers let go, and one reader fewer runs from then on.
// Windows has no such limit for a process's handles: there no file is
// given back.
//
// Everything here serves both systems; what touches the system's files
// and sleeps (open, look at, read, close, wait and wake) is in
// posix_read_ahead.cc and windows_read_ahead.cc.
#ifndef VELOR_PLATFORM_READ_AHEAD_H_
#define VELOR_PLATFORM_READ_AHEAD_H_

#include <atomic>
#if defined(_WIN32)
#include <condition_variable>
#include <mutex>
#endif
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace velor {

// The processors this process may run on: those of its affinity mask, or
// on Linux fewer when the CPU quota of its control group (cgroup v2
// cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us) allows less; at
// least 1. The readers look for work a little while before they sleep, so
// they must not outnumber the processors the program really has.
unsigned UsableProcessors();

class ReadAhead {
 public:
  // An open file of the system: a descriptor on POSIX, the value of a
  // HANDLE on Windows; -1 (INVALID_HANDLE_VALUE there) for none.
#if defined(_WIN32)
  using File = std::intptr_t;
#else
  using File = int;
#endif

  // Files up to this size are read whole into their slot's own buffer.
  static constexpr std::size_t kWholeLimit = 64 << 10;
  // Files up to this size are read whole into a shared large buffer. Real
  // collections hold documents of up to about 1 MiB; the pages of a large
  // buffer are only touched as far as the largest file read into it.
  static constexpr std::size_t kHeldLimit = 1 << 20;
  // The large buffers: one for the document the taker works on, one for
  // the next large one, read meanwhile. A third made no measurable
  // difference to a run and costs up to 1 MiB more of peak memory.
  static constexpr std::size_t kLargeBuffers = 2;
  // Writable bytes behind the content of a file read whole.
  static constexpr std::size_t kPadding = 256;

  // What was found for one file.
  struct Result {
    // errno (on Windows GetLastError) of a failed open, else 0
    int openError = 0;
    // The open found no free descriptor: nothing was opened, and the file
    // is to be opened by the taker itself.
    bool givenBack = false;
    bool regular = true;           // false: what was opened is no regular file
    File fd = -1;                  // the file, open, when it was not read whole
    std::uint64_t size = 0;        // its size at the open
    std::uint8_t* data = nullptr;  // the content of a file read whole
    std::size_t held = 0;          // bytes of it
    int readError = 0;             // error of the read that ended it early, else 0
    // What the digester made of the content, when it ran on it.
    const ContentDigest* digest = nullptr;
  };

  // Up to `threads` threads (started with the first announcement) and
  // `slots` files under way at a time.
  ReadAhead(unsigned threads, std::size_t slots);
  // Waits for the threads, closes what was opened and not taken.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Has `digester` run on the content of each file read whole and to its
  // end, on the thread that read it (nullptr: none).
  void SetDigester(ContentDigester digester) {
    digester_.store(digester, std::memory_order_relaxed);
  }
  // Announces the file at the whole path `path` (on Windows its UTF-16
  // units, two bytes each in the machine's order), to be taken as `key`. False
  // when every slot is in use: the file is then not read ahead. The reader
  // looking for work starts on it at once; with none looking, a few files
  // queued wake a sleeping one.
  bool Announce(std::string_view path, std::string_view key);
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
  // Lets go of every descriptor the reading ahead holds for files not yet
  // taken: drops them all, waits for the files being read to be closed,
  // and has one reader fewer run. For an open of the taker's that found no
  // free descriptor.
  void ReleaseDescriptors();
  // The readers that may still run: fewer than the threads asked for once
  // opens have run out of descriptors.
  unsigned Readers() const { return readers_.load(std::memory_order_relaxed); }

 private:
  // A slot passes from the announcer to a reader and back by its state
  // alone: kFree, kTaken and kReady slots are the announcer's, kWorking and
  // kDropped ones the reader's, and a kQueued one goes to whoever claims it
  // first. Announce, Take and Release
  // come from one thread; nothing is locked.
  enum class State : std::uint8_t { kFree, kQueued, kWorking, kReady, kTaken, kDropped };
  // Announced and not yet taken or dropped.
  static bool Pending(State state) {
    return state == State::kQueued || state == State::kWorking || state == State::kReady;
  }
  struct Slot {
    std::atomic<State> state{State::kFree};
    // Written while the slot is free; read by readers looking for the
    // oldest queued slot, who may see it change under them.
    std::atomic<std::uint64_t> order{0};
    std::string key;
    std::string name;
    std::unique_ptr<std::uint8_t[]> buffer;
    ContentDigest digest;
    Result result;
    // The large buffer holding the content, or -1.
    int large = -1;
  };
  // A buffer of kHeldLimit bytes and padding, allocated when first needed;
  // `used` says whose it is: a slot claims it by setting the flag, and
  // only that slot touches the bytes until the flag is cleared.
  struct LargeBuffer {
    std::atomic<bool> used{false};
    std::unique_ptr<std::uint8_t[]> bytes;
  };

  // Reader `index` of the threads.
  void Work(unsigned index);
  // One reader fewer, down to none (the taker then reads every file).
  void LowerReaders();
  // Claims the oldest queued slot for reading, or returns nullptr.
  Slot* ClaimOldestQueued();
  // Reads a claimed slot and hands it back: ready, or freed when it was
  // dropped meanwhile. `room` is the calling thread's digest room.
  void Complete(Slot& slot, std::unique_ptr<DigestRoom>& room);
  // Opens and reads the file of `slot`, and digests what it read whole in
  // the calling thread's `room`; the slot is the caller's while it does.
  void Fetch(Slot& slot, std::unique_ptr<DigestRoom>& room);
  // A large buffer claimed for `slot`, or nullptr when none is free (or
  // there is no memory for one).
  std::uint8_t* ClaimLarge(Slot& slot);
  // Closes the file of a slot, gives back its large buffer and frees it.
  void Discard(Slot& slot);
  // Drops a slot announced before the one taken.
  void Drop(Slot& slot);
  // Wakes one reader asleep for want of work, or all of them.
  void WakeSleepers(bool all);

  // --- The system's side (posix_read_ahead.cc, windows_read_ahead.cc) ---
  // Opens the file `path` (see Announce) for reading, without waiting
  // should it be a FIFO; -1 with the system's error when it cannot.
  static File OpenToRead(const std::string& path, int& error);
  // The open failed for want of a free descriptor (EMFILE, ENFILE).
  static bool NoFreeDescriptor(int error);
  // True when `file` is a regular file (on Windows: a file on a disk, no
  // directory), with its size.
  static bool RegularFile(File file, std::uint64_t& size);
  // Reads up to `size` bytes into `data` until the file ends, `held` of
  // them; 0 or the error of the read that ended it early.
  static int ReadUpTo(File file, std::uint8_t* data, std::size_t size, std::size_t& held);
  static void Close(File file);
  // Sleeps while `word` holds `value`, until a Wake on it; it may also
  // return early.
  void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value);
  // Wakes one reader asleep on `word`, or all of them.
  void Wake(std::atomic<std::uint32_t>& word, bool all);
  // The same for the taker waiting for its slot's state to change.
  void SleepWhile(std::atomic<State>& state, State value);
  void WakeAll(std::atomic<State>& state);

  // How long the lookout, the one idle reader that looks for work, keeps
  // looking before it sleeps until an announcement wakes it. A reader that
  // looks for long burns the processor the program's thread or another
  // program could use; one that sleeps at once costs the announcer a
  // wake-up for every file. The walk announces the next file within
  // microseconds while it lists a directory, so a short look catches
  // those, and a reader sleeps through a large document's report.
  static constexpr std::int64_t kIdleNanos = 10'000;
  // Files queued before an announcement wakes a sleeping reader: a reader
  // woken for one file costs the walk and the reader a system call and a
  // switch each, about what reading a small file costs. Woken for a few it
  // reads them in a row; a file nobody has started on when its turn comes
  // is read by the taker.
  static constexpr std::size_t kWakeBatch = 3;
  // How long a taker waits busily for a file being read (reading the
  // files after it meanwhile where there is one reader) before it sleeps
  // until the file is ready.
  static constexpr std::int64_t kTakeNanos = 20'000;

  const unsigned threadCount_;
  std::vector<Slot> slots_;
  LargeBuffer large_[kLargeBuffers];
  std::vector<std::thread> threads_;
  bool threadsRefused_ = false;  // the system gave no more threads
  // Readers whose index is below this look for work; the others end.
  std::atomic<unsigned> readers_;

  // Slots queued; readers look at it to find work.
  std::atomic<std::size_t> queued_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<ContentDigester> digester_{nullptr};
  // Readers asleep, and the count they sleep on: an announcement with a
  // sleeper changes it and wakes them.
  std::atomic<unsigned> sleepers_{0};
  // Idle readers that are looking for work or about to sleep; the first
  // of them is the lookout, and an announcement it will see wakes nobody.
  std::atomic<unsigned> lookouts_{0};
  std::atomic<std::uint32_t> wakeups_{0};
  // The taker sleeps on its slot's state while this is set.
  std::atomic<bool> takerWaiting_{false};
  std::uint64_t nextOrder_ = 0;
  // The digest room of the taker, which reads files itself too.
  std::unique_ptr<DigestRoom> takerRoom_;
#if defined(_WIN32)
  // What the readers and the taker sleep on where the system has no
  // futex: a lock, taken only to sleep and to wake, and a condition each.
  std::mutex sleepLock_;
  std::condition_variable readerWake_;
  std::condition_variable takerWake_;
#endif
};

}  // namespace velor

#endif  // VELOR_PLATFORM_READ_AHEAD_H_
