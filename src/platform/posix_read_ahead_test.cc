#include "platform/posix_read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/descriptor_limit.h"
#include "support/temp_dir.h"

namespace velor {
namespace {

using testing::NoFreeDescriptor;
using testing::OpenDescriptors;
using testing::SettledDescriptors;
using testing::TempDir;

// The prefix of the whole paths of the files of `path`.
std::string Under(const std::string& path) { return path + "/"; }

// A content of `size` bytes that differs from one offset to the next.
std::string Content(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Every kind of entry, read ahead on 0 to 3 threads, gives what an open and
// a read of it give: small files, those over a slot's own buffer and those
// of exactly the limit whole, a larger one open at its start, a missing
// one its error, and a FIFO or a directory no content (and no wait for a
// writer).
TEST(ReadAhead, EachKindOfEntryAsAnOpenFindsIt) {
  TempDir dir;
  dir.WriteFile("empty", "");
  dir.WriteFile("small", Content(100));
  dir.WriteFile("limit", Content(ReadAhead::kWholeLimit));
  dir.WriteFile("over", Content(ReadAhead::kWholeLimit + 1));
  dir.WriteFile("held", Content(ReadAhead::kHeldLimit));
  dir.WriteFile("large", Content(ReadAhead::kHeldLimit + 1));
  dir.MakeDir("sub");
  ASSERT_EQ(::mkfifo(dir.Host("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int openError;
    bool regular;
    std::size_t size;
    bool whole;
  };
  const Case cases[] = {
      {"empty", 0, true, 0, true},
      {"small", 0, true, 100, true},
      {"limit", 0, true, ReadAhead::kWholeLimit, true},
      {"over", 0, true, ReadAhead::kWholeLimit + 1, true},
      {"held", 0, true, ReadAhead::kHeldLimit, true},
      {"large", 0, true, ReadAhead::kHeldLimit + 1, false},
      {"missing", ENOENT, true, 0, false},
      {"fifo", 0, false, 0, false},
      {"sub", 0, false, 0, false},
  };
  for (unsigned threads = 0; threads <= 3; ++threads) {
    const int before = OpenDescriptors();
    {
      ReadAhead ahead(threads, std::size(cases));
      const std::string directory = Under(dir.path());
      for (const Case& c : cases) ASSERT_TRUE(ahead.Announce(directory + c.name, c.name));
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
        const int slot = ahead.Take(c.name);
        ASSERT_GE(slot, 0);
        ReadAhead::Result& found = ahead.ResultOf(slot);
        EXPECT_EQ(found.openError, c.openError);
        EXPECT_EQ(found.regular, c.regular);
        EXPECT_EQ(found.readError, 0);
        if (c.openError == 0 && c.regular) {
          EXPECT_EQ(found.size, c.size);
        }
        if (c.whole) {
          ASSERT_NE(found.data, nullptr);
          EXPECT_EQ(found.fd, -1);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data), found.held),
                    Content(c.size));
          // The padding behind the content is the taker's to write.
          std::fill(found.data + found.held, found.data + found.held + ReadAhead::kPadding, 0);
        } else if (c.openError == 0 && c.regular) {
          // Open at its start, not read.
          EXPECT_EQ(found.data, nullptr);
          ASSERT_GE(found.fd, 0);
          std::string first(16, '\0');
          EXPECT_EQ(::read(found.fd, first.data(), first.size()), 16);
          EXPECT_EQ(first, Content(16));
        } else {
          EXPECT_EQ(found.data, nullptr);
          EXPECT_EQ(found.fd, -1);
        }
        ahead.Release(slot);
      }
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// Files over a slot's own buffer share the large buffers: while every one
// is held by a taken file, the next such file is handed over open (and a
// small one is still read whole); a buffer given back serves the next one
// again.
TEST(ReadAhead, LargeFilesShareTheLargeBuffers) {
  TempDir dir;
  constexpr std::size_t kLarge = ReadAhead::kLargeBuffers;
  const std::size_t size = ReadAhead::kWholeLimit + 5000;
  for (std::size_t i = 0; i < kLarge + 3; ++i) {
    dir.WriteFile("l" + std::to_string(i), Content(size));
  }
  dir.WriteFile("small", Content(10));
  ReadAhead ahead(0, kLarge + 4);
  const std::string directory = Under(dir.path());
  for (std::size_t i = 0; i <= kLarge; ++i) {
    const std::string name = "l" + std::to_string(i);
    ASSERT_TRUE(ahead.Announce(directory + name, name));
  }
  ASSERT_TRUE(ahead.Announce(directory + "small", "small"));
  std::vector<int> taken;
  for (std::size_t i = 0; i < kLarge; ++i) {
    const int slot = ahead.Take("l" + std::to_string(i));
    ASSERT_GE(slot, 0);
    const ReadAhead::Result& found = ahead.ResultOf(slot);
    ASSERT_NE(found.data, nullptr) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data), found.held), Content(size));
    taken.push_back(slot);
  }
  // Every large buffer is held: the next large file comes open, and its
  // content is still all there to read.
  const int open = ahead.Take("l" + std::to_string(kLarge));
  ASSERT_GE(open, 0);
  EXPECT_EQ(ahead.ResultOf(open).data, nullptr);
  ASSERT_GE(ahead.ResultOf(open).fd, 0);
  EXPECT_EQ(ahead.ResultOf(open).size, size);
  ahead.Release(open);
  const int small = ahead.Take("small");
  ASSERT_GE(small, 0);
  EXPECT_NE(ahead.ResultOf(small).data, nullptr);
  ahead.Release(small);
  // One released: the next large file is read whole into it.
  ahead.Release(taken.back());
  taken.pop_back();
  ASSERT_TRUE(ahead.Announce(directory + "l" + std::to_string(kLarge + 1),
                             "l" + std::to_string(kLarge + 1)));
  ASSERT_TRUE(ahead.Announce(directory + "l" + std::to_string(kLarge + 2),
                             "l" + std::to_string(kLarge + 2)));
  const int next = ahead.Take("l" + std::to_string(kLarge + 1));
  ASSERT_GE(next, 0);
  EXPECT_NE(ahead.ResultOf(next).data, nullptr);
  // Given back once more, it serves the one after.
  ahead.Release(next);
  const int after = ahead.Take("l" + std::to_string(kLarge + 2));
  ASSERT_GE(after, 0);
  EXPECT_NE(ahead.ResultOf(after).data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ahead.ResultOf(after).data),
                        ahead.ResultOf(after).held),
            Content(size));
  ahead.Release(after);
  for (const int slot : taken) ahead.Release(slot);
}

// Files are taken in the order announced: taking one drops those before
// it, a file never announced is not found, and a full set of slots refuses
// more until one is given back.
TEST(ReadAhead, TakingAFileDropsTheOnesAnnouncedBeforeIt) {
  TempDir dir;
  for (const char* name : {"a", "b", "c", "d"}) dir.WriteFile(name, name);
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    ReadAhead ahead(threads, 3);
    const std::string directory = Under(dir.path());
    ASSERT_TRUE(ahead.Announce(directory + "a", "A"));
    ASSERT_TRUE(ahead.Announce(directory + "b", "B"));
    ASSERT_TRUE(ahead.Announce(directory + "c", "C"));
    EXPECT_FALSE(ahead.Announce(directory + "d", "D"));
    EXPECT_EQ(ahead.Take("D"), -1);
    const int c = ahead.Take("C");
    ASSERT_GE(c, 0);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(ahead.ResultOf(c).data), ahead.ResultOf(c).held),
        "c");
    EXPECT_EQ(ahead.Take("A"), -1);
    EXPECT_EQ(ahead.Take("B"), -1);
    ahead.Release(c);
    if (threads > 0) continue;
    // Without threads the dropped ones made room at once.
    ASSERT_TRUE(ahead.Announce(directory + "d", "D"));
    ASSERT_TRUE(ahead.Announce(directory + "a", "A"));
    ASSERT_TRUE(ahead.Announce(directory + "b", "B"));
    EXPECT_FALSE(ahead.Announce(directory + "c", "C"));
    const int d = ahead.Take("D");
    ASSERT_GE(d, 0);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(ahead.ResultOf(d).data), ahead.ResultOf(d).held),
        "d");
    ahead.Release(d);
  }
}

// Ending with files announced and not taken, one taken and not given back,
// and large files held open closes every descriptor, the directories' too.
TEST(ReadAhead, TheEndClosesWhatWasNotTaken) {
  TempDir dir;
  for (int i = 0; i < 12; ++i) {
    dir.WriteFile("large" + std::to_string(i), Content(ReadAhead::kHeldLimit + 10));
  }
  const int before = OpenDescriptors();
  {
    ReadAhead ahead(2, 12);
    {
      const std::string directory = Under(dir.path());
      for (int i = 0; i < 12; ++i) {
        const std::string name = "large" + std::to_string(i);
        ASSERT_TRUE(ahead.Announce(directory + name, name));
      }
    }
    const int kept = ahead.Take("large3");
    ASSERT_GE(kept, 0);
    EXPECT_GE(ahead.ResultOf(kept).fd, 0);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Many files through few slots on several threads, announced as slots
// come free and some of them skipped: each file taken holds its own bytes,
// whichever thread read it, and the skipped ones are dropped without a
// descriptor left behind.
TEST(ReadAhead, EveryFileTakenHoldsItsOwnBytesWhileOthersAreDropped) {
  TempDir dir;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    dir.WriteFile("f" + std::to_string(i), std::to_string(i) + Content(i % 97));
  }
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    const int before = OpenDescriptors();
    {
      ReadAhead ahead(threads, 4);
      const std::string directory = Under(dir.path());
      int announced = 0;
      int taken = 0;
      for (int next = 0; next < kFiles; ++next) {
        while (announced < kFiles && announced < next + 6) {
          const std::string name = "f" + std::to_string(announced);
          if (!ahead.Announce(directory + name, name)) break;
          ++announced;
        }
        // Every seventh file is passed over: taking the one after it
        // drops it, read or not.
        if (next % 7 == 3) continue;
        const std::string name = "f" + std::to_string(next);
        const int slot = ahead.Take(name);
        if (slot < 0) {
          // Not announced for want of a slot: it is not read ahead.
          EXPECT_GE(next, announced) << name;
          announced = std::max(announced, next + 1);
          continue;
        }
        const ReadAhead::Result& found = ahead.ResultOf(slot);
        ASSERT_NE(found.data, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data), found.held),
                  std::to_string(next) + Content(next % 97))
            << name;
        ahead.Release(slot);
        ++taken;
      }
      // Nearly all of them were read ahead.
      EXPECT_GT(taken, kFiles / 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// Files that find no free descriptor, on the threads or on the taker, are
// given back unopened rather than reported unreadable, and each such open
// leaves one reader fewer; the files themselves still read once
// descriptors are free again.
TEST(ReadAhead, FilesWithoutAFreeDescriptorAreGivenBack) {
  if (testing::kSanitizersNeedDescriptors) {
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  }
  TempDir dir;
  for (int i = 0; i < 6; ++i) dir.WriteFile("f" + std::to_string(i), Content(100 + i));
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    const int before = OpenDescriptors();
    ReadAhead ahead(threads, 6);
    const std::string directory = Under(dir.path());
    {
      NoFreeDescriptor limit;
      ASSERT_TRUE(limit.ok());
      for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i);
        ASSERT_TRUE(ahead.Announce(directory + name, name));
      }
      for (int i = 0; i < 6; ++i) {
        const int slot = ahead.Take("f" + std::to_string(i));
        ASSERT_GE(slot, 0);
        const ReadAhead::Result& found = ahead.ResultOf(slot);
        EXPECT_TRUE(found.givenBack) << i;
        EXPECT_EQ(found.openError, 0) << i;
        EXPECT_EQ(found.data, nullptr) << i;
        EXPECT_EQ(found.fd, -1) << i;
        ahead.Release(slot);
      }
      EXPECT_EQ(ahead.Readers(), 0u);
    }
    // With descriptors to spare the same files read as ever.
    ASSERT_TRUE(ahead.Announce(directory + "f5", "again"));
    const int slot = ahead.Take("again");
    ASSERT_GE(slot, 0);
    const ReadAhead::Result& found = ahead.ResultOf(slot);
    EXPECT_FALSE(found.givenBack);
    ASSERT_NE(found.data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data), found.held), Content(105));
    ahead.Release(slot);
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// Giving up the descriptors closes every file held open for its turn and
// drops what was announced, so that the taker's own open finds room; one
// reader fewer runs from then on.
TEST(ReadAhead, ReleasingDescriptorsClosesWhatIsHeldForLater) {
  TempDir dir;
  for (int i = 0; i < 4; ++i) {
    dir.WriteFile("large" + std::to_string(i), Content(ReadAhead::kHeldLimit + 10));
  }
  const int before = OpenDescriptors();
  ReadAhead ahead(2, 4);
  {
    const std::string directory = Under(dir.path());
    for (int i = 0; i < 4; ++i) {
      const std::string name = "large" + std::to_string(i);
      ASSERT_TRUE(ahead.Announce(directory + name, name));
    }
  }
  // The threads open the four files and keep them for their turn.
  ASSERT_EQ(SettledDescriptors(before + 4), before + 4);
  ahead.ReleaseDescriptors();
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(ahead.Readers(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ahead.Take("large" + std::to_string(i)), -1) << i;
}

// A CPU quota gives its processors rounded up; no quota, or a text of
// another form, gives none.
TEST(UsableProcessors, QuotasCountWholeProcessors) {
  struct Case {
    const char* text;
    unsigned processors;
  };
  const Case cases[] = {
      {"200000 100000", 2}, {"150000 100000", 2},
      {"50000 100000", 1},  {"100000 100000\n", 1},
      {"max 100000", 0},    {"-1 100000", 0},
      {"0 100000", 0},      {"100000 0", 0},
      {"100000", 0},        {"", 0},
      {"x 1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorsOfQuota(c.text), c.processors) << c.text;
}

#if defined(__linux__)
// A process allowed on one processor counts one, whatever the machine has.
TEST(UsableProcessors, FollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&before));
  EXPECT_GE(UsableProcessors(), 1u);
  EXPECT_LE(UsableProcessors(), allowed);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableProcessors(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}
#endif

}  // namespace
}  // namespace velor
