#include "platform/read_ahead.h"

#include <chrono>
#include <new>
#include <string>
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

ReadAhead::ReadAhead(unsigned threads, std::size_t slots)
    : threadCount_(threads), slots_(slots), readers_(threads) {}

ReadAhead::~ReadAhead() {
  stopping_.store(true);
  WakeSleepers(true);
  for (std::thread& thread : threads_) thread.join();
  for (Slot& slot : slots_) {
    if (slot.state.load(std::memory_order_acquire) != State::kFree) Discard(slot);
  }
}

namespace {

std::int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

void ReadAhead::WakeSleepers(bool all) {
  wakeups_.fetch_add(1);
  Wake(wakeups_, all);
}

bool ReadAhead::Announce(std::string_view path, std::string_view key) {
  Slot* free = nullptr;
  for (Slot& slot : slots_) {
    if (slot.state.load(std::memory_order_acquire) == State::kFree) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) return false;
  free->order.store(nextOrder_++, std::memory_order_relaxed);
  free->key.assign(key);
  free->name.assign(path);
  free->result = Result();
  free->state.store(State::kQueued, std::memory_order_release);
  // A reader falls asleep only after it has counted itself a sleeper,
  // stopped being the lookout and then seen nothing queued, so one of the
  // two sees the other. The lookout takes the file without a wake-up;
  // without one, a few files queued wake one reader.
  if (queued_.fetch_add(1) + 1 >= kWakeBatch && lookouts_.load() == 0 && sleepers_.load() > 0) {
    WakeSleepers(false);
  }
  // The threads start with the first file there is to read. A system that
  // gives no more threads leaves the reading to fewer of them, or to the
  // taker alone: every file is still read, by whoever takes it first.
  while (threads_.size() < threadCount_ && !threadsRefused_) {
    try {
      const auto index = static_cast<unsigned>(threads_.size());
      threads_.emplace_back([this, index] { Work(index); });
    } catch (const std::system_error&) {
      threadsRefused_ = true;
    }
  }
  return true;
}

ReadAhead::Slot* ReadAhead::ClaimOldestQueued() {
  while (queued_.load(std::memory_order_relaxed) > 0) {
    Slot* oldest = nullptr;
    std::uint64_t oldestOrder = 0;
    for (Slot& slot : slots_) {
      if (slot.state.load(std::memory_order_relaxed) != State::kQueued) continue;
      const std::uint64_t order = slot.order.load(std::memory_order_relaxed);
      if (oldest == nullptr || order < oldestOrder) {
        oldest = &slot;
        oldestOrder = order;
      }
    }
    if (oldest == nullptr) return nullptr;
    State expected = State::kQueued;
    if (oldest->state.compare_exchange_strong(expected, State::kWorking,
                                              std::memory_order_acquire)) {
      queued_.fetch_sub(1, std::memory_order_relaxed);
      return oldest;
    }
    // Somebody else took it first: look again.
  }
  return nullptr;
}

void ReadAhead::Complete(Slot& slot, std::unique_ptr<DigestRoom>& room) {
  Fetch(slot, room);
  State expected = State::kWorking;
  if (slot.state.compare_exchange_strong(expected, State::kReady)) {
    if (takerWaiting_.load()) WakeAll(slot.state);
    return;
  }
  // The taker dropped it while it was read.
  Discard(slot);
}

void ReadAhead::Drop(Slot& slot) {
  State state = slot.state.load(std::memory_order_acquire);
  for (;;) {
    switch (state) {
      case State::kQueued:
        // Claimed here, so that no reader starts on it.
        if (slot.state.compare_exchange_weak(state, State::kTaken, std::memory_order_acquire)) {
          queued_.fetch_sub(1, std::memory_order_relaxed);
          Discard(slot);
          return;
        }
        break;
      case State::kWorking:
        // Its reader frees it when done.
        if (slot.state.compare_exchange_weak(state, State::kDropped, std::memory_order_acquire)) {
          return;
        }
        break;
      case State::kReady:
        Discard(slot);
        return;
      default:
        return;
    }
  }
}

int ReadAhead::Take(std::string_view key) {
  Slot* match = nullptr;
  for (Slot& slot : slots_) {
    if (Pending(slot.state.load(std::memory_order_acquire)) && slot.key == key &&
        (match == nullptr || slot.order.load(std::memory_order_relaxed) <
                                 match->order.load(std::memory_order_relaxed))) {
      match = &slot;
    }
  }
  if (match == nullptr) return -1;
  // What was announced before it will not be asked for any more.
  const std::uint64_t matchOrder = match->order.load(std::memory_order_relaxed);
  for (Slot& slot : slots_) {
    if (&slot == match) continue;
    if (Pending(slot.state.load(std::memory_order_acquire)) &&
        slot.order.load(std::memory_order_relaxed) < matchOrder) {
      Drop(slot);
    }
  }
  const int index = static_cast<int>(match - slots_.data());
  State expected = State::kQueued;
  if (match->state.compare_exchange_strong(expected, State::kTaken, std::memory_order_acquire)) {
    // Nobody has started on it: reading it here is quicker than waiting.
    queued_.fetch_sub(1, std::memory_order_relaxed);
    Fetch(*match, takerRoom_);
    return index;
  }
  // A thread is reading it, and is likely done sooner than a sleep and a
  // wake-up take. With one reader the files after it are read here
  // meanwhile, or the two would take turns; with more, the readers keep up
  // with the walk, and a file read here would only hold up the program's
  // thread after its own file is ready.
  const bool help = readers_.load(std::memory_order_relaxed) <= 1;
  const std::int64_t start = Now();
  for (int spin = 1; match->state.load(std::memory_order_acquire) == State::kWorking; ++spin) {
    if (Slot* next = help ? ClaimOldestQueued() : nullptr) {
      Complete(*next, takerRoom_);
      continue;
    }
    Relax();
    if (spin % 64 == 0 && Now() - start > kTakeNanos) break;
  }
  if (match->state.load(std::memory_order_acquire) == State::kWorking) {
    takerWaiting_.store(true);
    while (match->state.load() == State::kWorking) SleepWhile(match->state, State::kWorking);
    takerWaiting_.store(false, std::memory_order_relaxed);
  }
  match->state.store(State::kTaken, std::memory_order_relaxed);
  return index;
}

void ReadAhead::Release(int slot) { Discard(slots_[static_cast<std::size_t>(slot)]); }

void ReadAhead::LowerReaders() {
  unsigned readers = readers_.load(std::memory_order_relaxed);
  while (readers > 0 &&
         !readers_.compare_exchange_weak(readers, readers - 1, std::memory_order_relaxed)) {
  }
}

void ReadAhead::ReleaseDescriptors() {
  LowerReaders();
  for (Slot& slot : slots_) {
    if (Pending(slot.state.load(std::memory_order_acquire))) Drop(slot);
  }
  // A slot being read is freed, with its file closed, by its reader.
  for (Slot& slot : slots_) {
    for (State state = slot.state.load(std::memory_order_acquire);
         state == State::kWorking || state == State::kDropped;
         state = slot.state.load(std::memory_order_acquire)) {
      std::this_thread::yield();
    }
  }
}

void ReadAhead::Work(unsigned index) {
  std::unique_ptr<DigestRoom> room;
  while (!stopping_.load(std::memory_order_relaxed) &&
         index < readers_.load(std::memory_order_relaxed)) {
    // The oldest file first: it is the one asked for next.
    if (Slot* next = ClaimOldestQueued()) {
      // Files announced together (a directory's first ones) are shared:
      // one more reader is woken for those left when they are a few, by a
      // reader rather than by the walk.
      if (queued_.load() >= kWakeBatch && lookouts_.load() == 0 && sleepers_.load() > 0) {
        WakeSleepers(false);
      }
      Complete(*next, room);
      continue;
    }
    // Nothing to read: while the walk lists a directory the next file is
    // announced within microseconds, so one reader, the lookout, looks
    // again for a short while before it sleeps; the others sleep at once.
    bool found = false;
    if (lookouts_.fetch_add(1) == 0) {
      const std::int64_t start = Now();
      for (int spin = 1; !found; ++spin) {
        found = queued_.load(std::memory_order_relaxed) > 0 ||
                stopping_.load(std::memory_order_relaxed);
        Relax();
        if (spin % 64 == 0 && Now() - start > kIdleNanos) break;
      }
    }
    if (found) {
      lookouts_.fetch_sub(1);
      continue;
    }
    const std::uint32_t wakeups = wakeups_.load();
    sleepers_.fetch_add(1);
    lookouts_.fetch_sub(1);
    if (queued_.load() == 0 && !stopping_.load()) SleepWhile(wakeups_, wakeups);
    sleepers_.fetch_sub(1);
  }
}

void ReadAhead::Fetch(Slot& slot, std::unique_ptr<DigestRoom>& room) {
  Result& result = slot.result;
  // As an ordinary open of a file to read; only a regular file is read.
  int openError = 0;
  const File fd = OpenToRead(slot.name, openError);
  if (fd < 0 && NoFreeDescriptor(openError)) {
    // The descriptors are used up, by the readers among others: the taker
    // opens the file when its turn comes, and fewer readers hold them.
    result.givenBack = true;
    LowerReaders();
    return;
  }
  if (fd < 0) {
    result.openError = openError;
    return;
  }
  if (!RegularFile(fd, result.size)) {
    Close(fd);
    result.size = 0;
    result.regular = false;
    return;
  }
  // This may run on a reading thread, where a failed allocation must not
  // throw: without room for its bytes the file is handed over open, to be
  // read as it goes like a file over the limit.
  std::uint8_t* buffer = nullptr;
  if (result.size <= kWholeLimit) {
    if (slot.buffer == nullptr) {
      slot.buffer.reset(new (std::nothrow) std::uint8_t[kWholeLimit + kPadding]);
    }
    buffer = slot.buffer.get();
  } else if (result.size <= kHeldLimit) {
    buffer = ClaimLarge(slot);
  }
  if (buffer == nullptr) {
    result.fd = fd;
    return;
  }
  result.data = buffer;
  const auto size = static_cast<std::size_t>(result.size);
  result.readError = ReadUpTo(fd, result.data, size, result.held);
  Close(fd);
  if (const ContentDigester digester = digester_.load(std::memory_order_relaxed);
      digester != nullptr && result.readError == 0 && result.held == size) {
    // Without the memory for its digest the document is read again where
    // it is taken.
    try {
      digester(result.data, result.held, room, slot.digest);
      result.digest = &slot.digest;
    } catch (const std::bad_alloc&) {
      room.reset();
      slot.digest.words.clear();
      slot.digest.deepWords.clear();
    }
  }
}

std::uint8_t* ReadAhead::ClaimLarge(Slot& slot) {
  for (std::size_t i = 0; i < kLargeBuffers; ++i) {
    LargeBuffer& large = large_[i];
    bool expected = false;
    if (large.used.load(std::memory_order_relaxed) ||
        !large.used.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      continue;
    }
    if (large.bytes == nullptr) {
      large.bytes.reset(new (std::nothrow) std::uint8_t[kHeldLimit + kPadding]);
      if (large.bytes == nullptr) {
        large.used.store(false, std::memory_order_release);
        return nullptr;
      }
    }
    slot.large = static_cast<int>(i);
    return large.bytes.get();
  }
  return nullptr;
}

void ReadAhead::Discard(Slot& slot) {
  if (slot.result.fd >= 0) Close(slot.result.fd);
  if (slot.large >= 0) {
    large_[static_cast<std::size_t>(slot.large)].used.store(false, std::memory_order_release);
    slot.large = -1;
  }
  slot.result = Result();
  slot.state.store(State::kFree, std::memory_order_release);
}

}  // namespace velor
