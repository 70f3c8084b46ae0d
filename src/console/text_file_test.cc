#include "console/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// Every line of `bytes`, each cut to `keep` characters.
std::vector<std::string> LinesOf(const std::string& bytes, std::size_t keep) {
  TempDir dir;
  dir.WriteFile("F.TXT", bytes);
  TestPlatform platform(dir.path());
  TextFile file(platform);
  EXPECT_EQ(file.Open(dir.Dos("F.TXT"), OpenStatus::kOld, Access::kRead), 0);
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line, keep) == kStatusOk) lines.push_back(line);
  return lines;
}

TEST(TextFileRead, LinesAsTheDosFormatHasThem) {
  const struct {
    const char* name;
    std::string bytes;
    std::size_t keep;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", TextFile::kKeepAll, {"one", "two"}},
      {"last line without LF", "one\ntwo", TextFile::kKeepAll, {"one", "two"}},
      {"CR ends the data", "one\rjunk\ntwo\n", TextFile::kKeepAll, {"one", "two"}},
      {"Ctrl-Z is a byte",
       "a\x1A"
       "b\n",
       TextFile::kKeepAll,
       {"a\x1A"
        "b"}},
      {"empty lines", "\n\r\nx", TextFile::kKeepAll, {"", "", "x"}},
      {"kept characters", "abcdef\nxy\n", 3, {"abc", "xy"}},
      // Lines longer than a piece of the reading: the line end is found
      // across the pieces, and only the kept characters are held.
      {"a line over many pieces",
       std::string(300000, 'z') + "\r" + std::string(70000, 'y') + "\nnext\n",
       4,
       {"zzzz", "next"}},
      {"zeros without a line end", std::string(200000, '\0'), 2, {std::string(2, '\0')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinesOf(c.bytes, c.keep), c.lines);
  }
}

// Writing after reading replaces the file from where the reading stopped,
// however far the reading ran ahead.
TEST(TextFileRead, WritingAfterReadingCutsAtTheLogicalPosition) {
  TempDir dir;
  dir.WriteFile("F.TXT", "keep\r\n" + std::string(100000, 'x') + "\r\n");
  TestPlatform platform(dir.path());
  TextFile file(platform);
  ASSERT_EQ(file.Open(dir.Dos("F.TXT"), OpenStatus::kOld, Access::kReadWrite), 0);
  std::string line;
  ASSERT_EQ(file.ReadLine(line), 0);
  ASSERT_EQ(file.WriteRecord("new"), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(dir.ReadFile("F.TXT"), "keep\r\nnew\r\n");
}

}  // namespace
}  // namespace velor
