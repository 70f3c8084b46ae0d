/*
 * Checks that the block reader delivers whole 256-byte blocks in order, reports end and failure at
 * the right call, and leaves no file open. The test data numbers its blocks, so a lost, repeated
 * or shifted block shows in the bytes. A platform that counts open files and can cut reads short
 * serves the cases about closing and failing. The last test walks files through the window and
 * checks what lies behind each block as well.
 */
#include "docscan/block_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// A platform whose file reads fail once `failAfter` bytes have been read,
// and that counts open files.
class FailingPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    const int result = TestPlatform::OpenFile(path, status, access, handle);
    // A failed open is not counted, as the caller gets nothing to close.
    if (result == kStatusOk) ++open;
    return result;
  }
  int CloseFile(int handle) override {
    --open;
    return TestPlatform::CloseFile(handle);
  }
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    if (read >= failAfter) {
      got = 0;
      return 6123;
    }
    // The read that reaches the limit is shortened but still succeeds; the call after it fails.
    const std::size_t allowed = std::min(size, failAfter - read);
    const int status = TestPlatform::ReadFile(handle, buffer, allowed, got);
    read += got;
    return status;
  }
  std::size_t failAfter = SIZE_MAX;
  std::size_t read = 0;
  int open = 0;
};

// Every byte of block n, counted from 1, is n cut to eight bits: block 256 holds zeros, block 257
// ones. The extra bytes carry the number count + 1.
std::string Blocks(std::size_t count, std::size_t extra = 0) {
  std::string bytes;
  for (std::size_t i = 0; i < count * 256 + extra; ++i) {
    bytes += static_cast<char>(i / 256 + 1);
  }
  return bytes;
}

// Reads block after block; the statuses in order.
std::vector<int> ReadAll(Platform& platform, std::string_view name) {
  BlockReader reader(platform, name);
  std::vector<int> statuses;
  std::uint8_t block[256];
  for (int n = 1; n <= 10; ++n) {
    const int status = reader.ReadBlock(block);
    statuses.push_back(status);
    if (status != kStatusOk) break;
    EXPECT_EQ(block[0], n);
    EXPECT_EQ(block[255], n);
  }
  return statuses;
}

TEST(ReadBlock, DeliversOnlyCompleteBlocks) {
  struct Case {
    std::size_t blocks, extra;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {0, 0, {kEndOfBlocks}},
      {0, 255, {kEndOfBlocks}},
      {2, 0, {0, 0, kEndOfBlocks}},
      {2, 100, {0, 0, kEndOfBlocks}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("F.DAT", Blocks(c.blocks, c.extra));
    FailingPlatform platform(dir.path());
    EXPECT_EQ(ReadAll(platform, "F.DAT"), c.statuses) << c.blocks << "+" << c.extra;
    // The end of the file closed it.
    EXPECT_EQ(platform.open, 0);
  }
}

TEST(ReadBlock, MissingFileIsNotFound) {
  TempDir dir;
  TestPlatform platform(dir.path());
  EXPECT_EQ(ReadAll(platform, "NONE.DAT"), std::vector<int>{kStatusNotFound});
}

TEST(ReadBlock, FailureAfterSomeBlocksComesAfterThem) {
  TempDir dir;
  dir.WriteFile("F.DAT", Blocks(4));
  FailingPlatform platform(dir.path());
  // 522 bytes: blocks 1 and 2 whole, then ten bytes of block 3.
  platform.failAfter = 2 * 256 + 10;
  {
    // The reader has a scope of its own, so that its destructor has run when the open files are
    // counted.
    BlockReader reader(platform, "F.DAT");
    std::uint8_t blocks[4 * 256];
    std::size_t got = 0;
    EXPECT_EQ(reader.ReadBlocks(blocks, 4, got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(blocks[256], 2);
    // The failure was held back while there were blocks to deliver; from here on it is repeated at
    // each call.
    EXPECT_EQ(reader.ReadBlocks(blocks, 4, got), 6123);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(reader.ReadBlocks(blocks, 4, got), 6123);
  }
  // The reader closes what it left open.
  EXPECT_EQ(platform.open, 0);
}

// WalkBlocks hands over every block once, in order, each with the block
// after it in view, and zeros after the last one.
TEST(WalkBlocks, EveryBlockOnceWithItsSuccessorInView) {
  for (std::size_t count : {1u, 2u, 3u, 255u, 256u, 257u, 600u}) {
    TempDir dir;
    // The 17 extra bytes must not show behind the last block: with one block they are 2, where the
    // walk has to present 0.
    dir.WriteFile("F.DAT", Blocks(count, 17));
    for (bool large : {true, false}) {
      TestPlatform platform(dir.path());
      // This has to be set before the window is constructed on the platform.
      if (!large) platform.refuseTables = {1};
      BlockWindow window(platform);
      BlockReader reader(platform, "F.DAT");
      std::size_t next = 1;
      bool ok = true;
      const int status = WalkBlocks(reader, window, [&](const std::uint8_t* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++next) {
          const std::uint8_t after = next < count ? static_cast<std::uint8_t>(next + 1) : 0;
          // Offset 0 of the following block would reveal the 17 extra bytes, offset 40 lies beyond
          // them. The results gather in one flag, so a bad walk reports once, not per block.
          ok = ok && b[i * 256] == static_cast<std::uint8_t>(next) &&
               b[i * 256 + 255] == static_cast<std::uint8_t>(next) && b[(i + 1) * 256] == after &&
               b[(i + 1) * 256 + 40] == after;
        }
        return true;
      });
      EXPECT_EQ(status, kEndOfBlocks);
      EXPECT_TRUE(ok) << count;
      EXPECT_EQ(next, count + 1) << count;
    }
  }
}

}  // namespace
}  // namespace velor
