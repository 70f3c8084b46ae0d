#include "platform/posix_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velor {

namespace {

// One turn of a busy wait, easy on the other thread of the core.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

ReadAhead::Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

ReadAhead::ReadAhead(unsigned threads, std::size_t slots) : threadCount_(threads), slots_(slots) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (Slot& slot : slots_) {
    if (slot.state != State::kFree) Discard(slot);
  }
}

bool ReadAhead::Announce(const std::shared_ptr<Directory>& directory, std::string_view name,
                         std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot* free = nullptr;
  for (Slot& slot : slots_) {
    if (slot.state == State::kFree) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) return false;
  free->state = State::kQueued;
  free->order = nextOrder_++;
  free->key.assign(key);
  free->name.assign(name);
  free->directory = directory;
  free->result = Result();
  free->fetched.store(false, std::memory_order_relaxed);
  queued_.fetch_add(1, std::memory_order_relaxed);
  if (sleeping_ > 0) wake_ = true;
  // The threads start with the first file there is to read. A system that
  // gives no more threads leaves the reading to fewer of them, or to the
  // taker alone: every file is still read, by whoever takes it first.
  while (threads_.size() < threadCount_ && !threadsRefused_) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      threadsRefused_ = true;
    }
  }
  return true;
}

ReadAhead::Slot* ReadAhead::OldestQueued() {
  Slot* oldest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.state == State::kQueued && (oldest == nullptr || slot.order < oldest->order)) {
      oldest = &slot;
    }
  }
  return oldest;
}

int ReadAhead::Take(std::string_view key) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Sleeping threads are woken for what was announced since they fell
  // asleep, with the lock let go.
  const bool wake = wake_;
  wake_ = false;
  const auto unlockAndWake = [&] {
    lock.unlock();
    if (wake) work_.notify_all();
  };
  Slot* match = nullptr;
  for (Slot& slot : slots_) {
    const bool pending = slot.state == State::kQueued || slot.state == State::kWorking ||
                         slot.state == State::kReady;
    if (pending && slot.key == key && (match == nullptr || slot.order < match->order)) {
      match = &slot;
    }
  }
  if (match == nullptr) {
    unlockAndWake();
    return -1;
  }
  // What was announced before it will not be asked for any more.
  for (Slot& slot : slots_) {
    if (slot.order >= match->order) continue;
    switch (slot.state) {
      case State::kQueued:
        queued_.fetch_sub(1, std::memory_order_relaxed);
        Discard(slot);
        break;
      case State::kReady:
        Discard(slot);
        break;
      case State::kWorking:
        slot.state = State::kDropped;
        break;
      default:
        break;
    }
  }
  const int index = static_cast<int>(match - slots_.data());
  if (match->state == State::kQueued) {
    // Nobody has started on it: reading it here is quicker than waiting.
    queued_.fetch_sub(1, std::memory_order_relaxed);
    match->state = State::kTaken;
    unlockAndWake();
    Fetch(*match);
    return index;
  }
  if (match->state == State::kWorking) {
    // A thread is reading it, and is likely done sooner than a sleep and a
    // wake-up take; meanwhile the files after it are read here.
    unlockAndWake();
    for (int spin = 0; spin < kTakeSpins && !match->fetched.load(std::memory_order_acquire);
         ++spin) {
      if (queued_.load(std::memory_order_relaxed) > 0) {
        lock.lock();
        if (Slot* next = OldestQueued()) {
          queued_.fetch_sub(1, std::memory_order_relaxed);
          next->state = State::kWorking;
          FetchUnlocked(*next, lock);
        }
        lock.unlock();
        continue;
      }
      Relax();
    }
    lock.lock();
    ++waiting_;
    done_.wait(lock, [&] { return match->state == State::kReady; });
    --waiting_;
  }
  match->state = State::kTaken;
  lock.unlock();
  return index;
}

void ReadAhead::Release(int slot) {
  Slot& taken = slots_[static_cast<std::size_t>(slot)];
  if (taken.result.fd >= 0) ::close(taken.result.fd);
  taken.result = Result();
  taken.directory.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  taken.state = State::kFree;
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_.load(std::memory_order_relaxed)) {
    // The oldest file first: it is the one asked for next.
    if (Slot* next = OldestQueued()) {
      queued_.fetch_sub(1, std::memory_order_relaxed);
      next->state = State::kWorking;
      FetchUnlocked(*next, lock);
      continue;
    }
    // Nothing to read: the next files are announced soon while the walk
    // goes on, so look again for a while before sleeping.
    lock.unlock();
    const auto more = [&] {
      return queued_.load(std::memory_order_relaxed) > 0 ||
             stopping_.load(std::memory_order_relaxed);
    };
    bool found = false;
    for (int spin = 0; spin < kIdleSpins && !found; ++spin) {
      found = more();
      Relax();
    }
    // Then naps growing from 50 microseconds to some milliseconds: a
    // thread woken from a real sleep costs the waker a system call, which
    // the program's own thread should not pay for every few files.
    for (int nap = 0; nap < kNaps && !found; ++nap) {
      std::this_thread::sleep_for(std::chrono::microseconds(50 << nap));
      found = more();
    }
    lock.lock();
    if (found) continue;
    ++sleeping_;
    work_.wait(lock, [&] {
      return stopping_.load(std::memory_order_relaxed) ||
             queued_.load(std::memory_order_relaxed) > 0;
    });
    --sleeping_;
  }
}

void ReadAhead::FetchUnlocked(Slot& slot, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  Fetch(slot);
  lock.lock();
  if (slot.state == State::kDropped) {
    Discard(slot);
    return;
  }
  slot.state = State::kReady;
  slot.fetched.store(true, std::memory_order_release);
  if (waiting_ > 0) done_.notify_all();
}

void ReadAhead::Fetch(Slot& slot) {
  Result& result = slot.result;
  // As an ordinary open of a file to read: O_NONBLOCK keeps the open from
  // waiting should the name have become a FIFO, and only a regular file
  // is read.
  int fd;
  do {
    fd = ::openat(slot.directory->fd(), slot.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  // The directory is needed no longer; the last file of it closes it.
  slot.directory.reset();
  if (fd < 0) {
    result.openError = errno;
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.regular = false;
    return;
  }
  result.size = static_cast<std::uint64_t>(st.st_size);
  if (result.size > kWholeLimit) {
    result.fd = fd;
    return;
  }
  if (slot.buffer == nullptr)
    slot.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kWholeLimit + kPadding);
  result.data = slot.buffer.get();
  const auto size = static_cast<std::size_t>(result.size);
  while (result.held < size) {
    const ssize_t n = ::read(fd, result.data + result.held, size - result.held);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.readError = errno;
      break;
    }
    if (n == 0) break;
    result.held += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void ReadAhead::Discard(Slot& slot) {
  if (slot.result.fd >= 0) ::close(slot.result.fd);
  slot.result = Result();
  slot.directory.reset();
  slot.state = State::kFree;
}

}  // namespace velor
