#include "driver/run.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// The memory message names the last table that could not be had, with the
// allocator's status, in its list-directed form, and the run fails.
TEST(RunMemoryMessage, NamesTheLastFailedTable) {
  struct Case {
    std::set<int> refused;
    std::string_view expected;
  };
  const Case cases[] = {
      {{1}, " #          1 Not enough available memory for data. STATUS =       6700"},
      {{3}, " #          3 Not enough available memory for data. STATUS =       6700"},
      {{2, 4}, " #         11 Not enough available memory for data. STATUS =       6700"},
      {{1, 2, 3, 4, 5}, " #         12 Not enough available memory for data. STATUS =       6700"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestPlatform platform(dir.path());
    platform.refuseTables = c.refused;
    EXPECT_EQ(velor::Run(platform, {}), 1);
    EXPECT_EQ(platform.device, std::string(c.expected.substr(1)) + "\r\n");
    EXPECT_EQ(platform.console, "");
    // Every request is made, also after a failure.
    EXPECT_EQ(platform.tableRequests, 5);
  }
}

TEST(RunMemoryMessage, ShowsTheAllocatorsStatus) {
  TempDir dir;
  TestPlatform platform(dir.path());
  platform.refuseTables = {5};
  platform.refuseStatus = 42;
  EXPECT_EQ(velor::Run(platform, {}), 1);
  EXPECT_EQ(platform.device,
            "#         12 Not enough available memory for data. STATUS =         42\r\n");
}

}  // namespace
}  // namespace velor
