/*
 * Checks the exact bytes that records, the console and text files produce. Record tests compare
 * bytes() directly. Console tests write through a TestPlatform, which collects the output of each
 * channel in a string and can be set to supply input lines, share one line between channels or
 * fail its writes. Since line ends are owed, an expected string taken before Finish lacks the last
 * one. The TextFile tests work on files in a temporary directory and close a file before reading
 * its content back.
 */
#include "console/record.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "console/text_file.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// The field calls return a reference to a temporary Record, so the case keeps its own copy; a
// reference here would dangle once the table is built.
struct FieldCase {
  const char* what;
  Record record;
  std::string_view expected;
};

TEST(RecordFields, EachKindGivesItsFixedLayout) {
  // Most rows follow from simple column counts. -5 with two digits needs three columns with its
  // sign, so width 4 leaves one blank. 0x141 loses its high bits and becomes 0x41, the letter A.
  const FieldCase cases[] = {
      {"Int(2,2) pads with zeros", Record().Int(5, 2, 2), "05"},
      {"Int too wide gives asterisks", Record().Int(1234, 3), "***"},
      {"Int negative", Record().Int(-5, 4), "  -5"},
      {"Int negative does not fit", Record().Int(-5, 1), "*"},
      {"Int(4,2) negative", Record().Int(-5, 4, 2), " -05"},
      {"Hex(4) of 0x01AF", Record().Hex(0x01AF, 4), "01AF"},
      {"Hex wider pads zeros", Record().Hex(0xAF, 6), "0000AF"},
      {"Hex narrower keeps last digits", Record().Hex(0x01AF, 2), "AF"},
      {"Text(12) right-justifies", Record().Text("ABCDE", 12), "       ABCDE"},
      {"Text(4) cuts", Record().Text("ABCDEF", 4), "ABCD"},
      {"Char writes the low byte", Record().Char(0x141), "A"},
      {"Skip inside a record", Record().Text("A").Skip(3).Text("B"), "A   B"},
      {"Skip at the end is not written", Record().Text("A").Skip(3), "A"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(c.record.bytes(), c.expected) << c.what;
  }
}

// GoogleTest builds a new fixture for each test, so no output or line state carries over from one
// to the next.
class ConsoleTest : public ::testing::Test {
 protected:
  TestPlatform platform;
};

TEST_F(ConsoleTest, LineEndsAreOwedUntilTheNextRecordAndTheEnd) {
  Console console(platform);
  console.Write(Channel::kConsole, Record().Text(" X"));
  console.Write(Channel::kConsole, Record().Text(" Y"));
  console.Write(Channel::kConsole, Record().Text(" Z"));
  // Three records but only two line ends: each was written by the record after it, and the third
  // is still owed. The leading blanks are control characters and do not show.
  EXPECT_EQ(platform.console, "X\r\nY\r\nZ");
  console.Finish();
  EXPECT_EQ(platform.console, "X\r\nY\r\nZ\r\n");
}

TEST_F(ConsoleTest, ControlCharacters) {
  struct Case {
    const char* what;
    bool open;
    std::string_view record;
    std::string_view expected;
  };
  // The pairs with and without an open line show which controls depend on it: "0" writes one line
  // end fewer on a fresh line, while "1" writes the same bytes either way.
  const Case cases[] = {
      {"zero on open line", true, "0T", "\r\n\r\nT"},
      {"zero on fresh line", false, "0T", "\r\nT"},
      {"one", true, "1T", "\r\n\x0C\x08 \rT"},
      {"one on fresh line", false, "1T", "\r\n\x0C\x08 \rT"},
      {"plus overprints", true, "+T", "\rT"},
      {"other character", true, "xT", "\r\nT"},
      {"empty record ends the open line", true, "", "\r\n"},
      {"empty record on fresh line", false, "", ""},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    Console console(p);
    // A lone blank is all control character: it opens the line without writing a byte, so
    // p.console holds only what the tested record adds.
    if (c.open) console.Write(Channel::kConsole, Record().Text(" "));
    console.Write(Channel::kConsole, Record().Text(c.record));
    EXPECT_EQ(p.console, c.expected) << c.what;
  }
}

TEST_F(ConsoleTest, HoldKeepsTheLineAndCarriageReturnOverwritesIt) {
  Console console(platform);
  console.Write(Channel::kConsole, Record().Text(" First"));
  // Hold affects the record that follows: its carriage return is written as text of the line
  // instead of being taken as a control character.
  console.Write(Channel::kConsole, Record().Text(" Prompt: ").Hold());
  console.Write(Channel::kConsole, Record().Char(13).Text("Over"));
  EXPECT_EQ(platform.console, "First\r\nPrompt: \rOver");
  // Without a preceding hold, a leading CR acts like a blank control.
  console.Write(Channel::kConsole, Record().Char(13).Text("Next"));
  EXPECT_EQ(platform.console, "First\r\nPrompt: \rOver\r\nNext");
}

TEST_F(ConsoleTest, LongRecordIsOneLine) {
  Console console(platform);
  // Longer than two pieces of 132, so the text takes three writes; a line end slipped in between
  // them would show in the comparison.
  const std::string text(300, 'a');
  console.Write(Channel::kConsole, Record().Text(" ").Text(text));
  console.Write(Channel::kConsole, Record().Text(" b"));
  EXPECT_EQ(platform.console, text + "\r\nb");
}

TEST_F(ConsoleTest, ChannelsKeepTheirOwnLineStateUnlessShared) {
  {
    Console console(platform);
    console.Write(Channel::kConsole, Record().Text(" A"));
    // The device has its own line state here, so this record does not end the "A" line; only "C"
    // does.
    console.Write(Channel::kConsoleDevice, Record().Text(" B"));
    console.Write(Channel::kConsole, Record().Text(" C"));
    console.Finish();
    EXPECT_EQ(platform.console, "A\r\nC\r\n");
    EXPECT_EQ(platform.device, "B\r\n");
  }
  TestPlatform shared;
  // Must be set before the Console is built, since the constructor asks for it once and keeps the
  // answer.
  shared.shareLine = true;
  Console console(shared);
  console.Write(Channel::kConsole, Record().Text(" A"));
  console.Write(Channel::kConsoleDevice, Record().Text(" B"));
  console.Finish();
  // One shared state means "B" ends the line of "A", and Finish writes a single line end although
  // both channels were used.
  EXPECT_EQ(shared.console, "A\r\nB\r\n");
}

TEST_F(ConsoleTest, EndLineWritesTheOwedLineEndNow) {
  Console console(platform);
  console.WriteFree(Channel::kConsoleDevice, {"Note"});
  console.EndLine(Channel::kConsoleDevice);
  EXPECT_EQ(platform.device, "Note\r\n");
  // Owed once: neither a second call, the next record nor the end adds one.
  console.EndLine(Channel::kConsoleDevice);
  // The line was already ended by EndLine, so this record starts without a line end; its own is
  // left to Finish.
  console.Write(Channel::kConsoleDevice, Record().Text(" Next"));
  console.Finish();
  EXPECT_EQ(platform.device, "Note\r\nNext\r\n");
  // A line held open for an answer stays open.
  TestPlatform held;
  Console prompt(held);
  prompt.Write(Channel::kConsoleDevice, Record().Text(" Path: ").Hold());
  prompt.EndLine(Channel::kConsoleDevice);
  EXPECT_EQ(held.device, "Path: ");
}

TEST_F(ConsoleTest, ListDirectedLayout) {
  Console console(platform);
  // The text takes one column, the number 11 (nine blanks and "12"), and "B" follows with no gap.
  console.WriteFree(Channel::kConsole, {"A", 12, "B"});
  // The second integer follows another integer and so gets 12 columns instead of 11, which keeps a
  // blank between wide numbers.
  console.WriteFree(Channel::kConsole, {5, 6});
  EXPECT_EQ(platform.console, "A         12B\r\n          5           6");
}

TEST_F(ConsoleTest, ListDirectedValuesPastColumn79StartANewRecord) {
  Console console(platform);
  const std::string seventy(70, 'x');
  // 70 columns of text plus 11 for the integer make 81, past 79. The number moves to the next line
  // but keeps the width 11 chosen behind a text.
  console.WriteFree(Channel::kConsole, {seventy, 7});
  EXPECT_EQ(platform.console, seventy + "\r\n          7");
}

TEST_F(ConsoleTest, ConsoleInputAfterHeldPromptWritesNoLineEnd) {
  platform.lines = {"answer"};
  Console console(platform);
  console.Write(Channel::kConsoleDevice, Record().Text(" Prompt: ").Hold());
  std::string line;
  EXPECT_EQ(console.ReadLine(line), kStatusOk);
  EXPECT_EQ(line, "answer");
  EXPECT_EQ(platform.device, "Prompt: ");
  // Reading the answer closes the line, so the next record would add no line end after it.
  EXPECT_FALSE(console.lineOpen(Channel::kConsoleDevice));
}

TEST_F(ConsoleTest, ConsoleInputOnOpenLineEndsItFirst) {
  // The carriage return is to be removed from the result; the held prompt of the test before is
  // missing here, so the open line must be ended before the read.
  platform.lines = {"x\r"};
  Console console(platform);
  console.Write(Channel::kConsoleDevice, Record().Text(" Text"));
  std::string line;
  EXPECT_EQ(console.ReadLine(line), kStatusOk);
  EXPECT_EQ(line, "x");
  EXPECT_EQ(platform.device, "Text\r\n");
}

TEST_F(ConsoleTest, CtrlZOrNoInputIsEndOfFile) {
  // One line for two reads: the first ends at the Ctrl-Z, the second because no input is left.
  platform.lines = {"abc\x1A"};
  Console console(platform);
  std::string line;
  EXPECT_EQ(console.ReadLine(line), kStatusEndOfFile);
  EXPECT_EQ(console.ReadLine(line), kStatusEndOfFile);
}

// The description is the host's own text of the failure; the statuses
// the program names have their own.
TEST_F(ConsoleTest, FailedWriteGivesOneFatalReportAndDropsTheRest) {
  // The statuses built on kStatusOtherBase are described through the platform, while
  // kStatusAccessDenied has a fixed text in DescribeStatus.
  const struct {
    int status;
    const char* description;
  } cases[] = {
      {kStatusOtherBase + ENOSPC, "No space left on device"},
      {kStatusOtherBase + EBADF, "Bad file descriptor"},
      {kStatusOtherBase + EIO, "Input/output error"},
      {kStatusAccessDenied, "Access denied"},
  };
  for (const auto& c : cases) {
    TestPlatform failing;
    failing.failWritesWith = c.status;
    Console console(failing);
    // On a fresh line the blank control writes nothing, so the first write to fail is that of the
    // text "A".
    console.Write(Channel::kConsole, Record().Text(" A"));
    console.Write(Channel::kConsole, Record().Text(" B"));
    // Finish returns at once after a failure: it neither writes the owed line end nor flushes.
    console.Finish();
    EXPECT_TRUE(console.failed());
    EXPECT_FALSE(console.pipeClosed());
    // Comparing the whole of standard error also proves that the second record and Finish added no
    // further report.
    EXPECT_EQ(failing.standardError, "\r\nrun-time error F" + std::to_string(c.status) +
                                         ": WRITE(CON)\r\n- " + c.description + "\r\n");
  }
}

// A reader that has gone ends the run without a report.
TEST_F(ConsoleTest, AClosedPipeEndsTheRunQuietly) {
  // Same calls as for the other failures, but this status sets pipeClosed and skips the report.
  platform.failWritesWith = kStatusBrokenPipe;
  Console console(platform);
  console.Write(Channel::kConsole, Record().Text(" A"));
  console.Write(Channel::kConsole, Record().Text(" B"));
  console.Finish();
  EXPECT_TRUE(console.failed());
  EXPECT_TRUE(console.pipeClosed());
  EXPECT_EQ(platform.standardError, "");
}

// Only the program's own carriage control is written as it is; the text of
// a record, which may come from a document, is written as text.
TEST_F(ConsoleTest, RecordTextIsWrittenAsTextAndCharBytesAsTheyAre) {
  Console console(platform);
  console.Write(Channel::kConsole, Record().Text(" A\x1B[2J").Hold());
  // The literal is split because B is a hexadecimal digit and would otherwise become part of the
  // \x07 escape.
  console.Write(Channel::kConsole, Record().Char(13).Text("\x07"
                                                          "B"));
  EXPECT_EQ(platform.console,
            "A\x1B[2J\r\x07"
            "B");
  // `text` collects only what was written as text. The carriage return from Char is missing here
  // but present in `console`, while the escape and bell bytes appear in both.
  EXPECT_EQ(platform.text,
            "A\x1B[2J\x07"
            "B");
}

TEST_F(ConsoleTest, AbortEndsTheOpenLine) {
  Console console(platform);
  console.Write(Channel::kConsole, Record().Text(" A"));
  console.WriteAbort();
  // WriteAbort ends its own line and resets the state, so Finish has nothing left to add.
  console.Finish();
  EXPECT_EQ(platform.console, "A\r\n Abort\r\n");
}

TEST(TextFileTest, UnknownStatusCreatesAnEmptyFileThatReadsAsEnd) {
  TempDir dir;
  TestPlatform platform(dir.path());
  TextFile file(platform);
  // Opening for reading with kUnknown succeeds although the file does not exist yet, where kOld
  // would give kStatusNotFound.
  ASSERT_EQ(file.Open("NEW.INI", OpenStatus::kUnknown, Access::kRead), kStatusOk);
  std::string line;
  EXPECT_EQ(file.ReadLine(line), kStatusEndOfFile);
  file.Close();
  EXPECT_EQ(dir.ReadFile("NEW.INI"), "");
}

TEST(TextFileTest, LinesEndAtLfAndCrEndsTheData) {
  TempDir dir;
  // Each line covers one rule: CR before LF is dropped, text between a CR and the LF is ignored, a
  // Ctrl-Z stays in the line (unlike in Console::ReadLine), and a last line without LF still
  // counts.
  dir.WriteFile("A.TXT", "one\r\ntwo\rjunk\nthree\x1A\nlast");
  TestPlatform platform(dir.path());
  TextFile file(platform);
  ASSERT_EQ(file.Open("A.TXT", OpenStatus::kOld, Access::kRead), kStatusOk);
  std::string line;
  const char* expected[] = {"one", "two", "three\x1A", "last"};
  for (const char* e : expected) {
    ASSERT_EQ(file.ReadLine(line), kStatusOk);
    EXPECT_EQ(line, e);
  }
  EXPECT_EQ(file.ReadLine(line), kStatusEndOfFile);
}

TEST(TextFileTest, RewritingReplacesTheWholeContent) {
  TempDir dir;
  std::string ten;
  // Ten lines of 8 bytes make 80, far more than the 9 bytes written below, so old content left
  // behind would show at the end.
  for (int i = 0; i < 10; ++i) ten += "line " + std::to_string(i) + "\r\n";
  dir.WriteFile("A.TXT", ten);
  TestPlatform platform(dir.path());
  TextFile file(platform);
  ASSERT_EQ(file.Open("A.TXT", OpenStatus::kOld, Access::kReadWrite), kStatusOk);
  for (const char* r : {"a", "b", "c"}) ASSERT_EQ(file.WriteRecord(r), kStatusOk);
  file.Close();
  EXPECT_EQ(dir.ReadFile("A.TXT"), "a\r\nb\r\nc\r\n");
}

TEST(TextFileTest, WriteAfterReadCutsAtTheReadPosition) {
  TempDir dir;
  // Reading "keep" moves the position to byte 6, behind its line end. The write starts there and
  // everything from "drop" on is cut off.
  dir.WriteFile("A.TXT", "keep\r\ndrop\r\n");
  TestPlatform platform(dir.path());
  TextFile file(platform);
  ASSERT_EQ(file.Open("A.TXT", OpenStatus::kOld, Access::kReadWrite), kStatusOk);
  std::string line;
  ASSERT_EQ(file.ReadLine(line), kStatusOk);
  // With the second argument true the record gets no line end, so the file ends right after "new".
  ASSERT_EQ(file.WriteRecord("new", true), kStatusOk);
  file.Close();
  EXPECT_EQ(dir.ReadFile("A.TXT"), "keep\r\nnew");
}

TEST(TextFileTest, OpenStatuses) {
  TempDir dir;
  dir.WriteFile("THERE.TXT", "x");
  TestPlatform platform(dir.path());
  TextFile file(platform);
  // The same TextFile is opened again below, so a failed Open must leave it ready for another try.
  EXPECT_EQ(file.Open("MISSING.TXT", OpenStatus::kOld, Access::kRead), kStatusNotFound);
  EXPECT_EQ(file.Open("THERE.TXT", OpenStatus::kNew, Access::kWrite), kStatusFileExists);
}

}  // namespace
}  // namespace velor
