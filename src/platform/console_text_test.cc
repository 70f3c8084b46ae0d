#include "platform/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velor {
namespace {

// Each character set shows as its characters in UTF-8 and as the nearest
// code page 437 characters otherwise; control bytes show as the characters
// of code page 437 on a UTF-8 terminal, as a "?" on one that shows the code
// page's bytes, and so do the bytes that open an 8-bit control sequence
// there. A TAB moves only in the program's own texts.
TEST(ConsoleText, EachSetShowsItsCharactersAndNoControls) {
  const struct {
    TextSet set;
    std::string bytes;
    std::string utf8;      // AppendTextAsUtf8
    std::string cp437;     // AppendTextAsCp437, host text being UTF-8
    std::string terminal;  // AppendTextAsBytes of the code page bytes
  } cases[] = {
      {TextSet::kOwn, "\x1B[2J", "\xE2\x86\x90[2J", "\x1B[2J", "?[2J"},  // arrow to the left
      {TextSet::kOwn, "\x07", "\xE2\x80\xA2", "\x07", "?"},              // bullet
      {TextSet::kOwn, std::string(1, '\0'), " ", std::string(1, '\0'), " "},
      {TextSet::kOwn, "\r\n", "\xE2\x99\xAA\xE2\x97\x99", "\r\n", "??"},  // note, inverse circle
      {TextSet::kOwn, "\x7F", "\xE2\x8C\x82", "\x7F", "?"},               // the house
      {TextSet::kOwn, "a\tb", "a\tb", "a\tb", "a\tb"},                    // TAB moves, as it did
      {TextSet::kOwn, "\x81\xE1", "\xC3\xBC\xC3\x9F", "\x81\xE1", "\x81\xE1"},
      // The 8-bit control sequence introducer is the cent sign in the code
      // page; OSC is the yen sign.
      {TextSet::kOwn,
       "\x9B"
       "2J\x9D",
       "\xC2\xA2"
       "2J\xC2\xA5",
       "\x9B"
       "2J\x9D",
       "?2J?"},
      // Font names: a TAB shows.
      {TextSet::kCp437, "a\tb",
       "a\xE2\x97\x8B"
       "b",
       "a\tb", "a?b"},
      // GeoWorks text: 0x9F u with diaeresis, 0xD1 em dash, 0xD2 0xD3
      // double quotes, 0x83 E with acute, 0xCE OE ligature.
      {TextSet::kGeos, "Memo\xD1Informal", "Memo\xE2\x80\x94Informal", "Memo-Informal",
       "Memo-Informal"},
      {TextSet::kGeos, "W\x9Frfel \xD2\x83t\xCE\xD3",
       "W\xC3\xBCrfel \xE2\x80\x9C\xC3\x89t\xC5\x92\xE2\x80\x9D", "W\x81rfel \"\x90tO\"",
       "W\x81rfel \"?tO\""},
      {TextSet::kGeos, "\x1B\t\xF0", "\xE2\x86\x90\xE2\x97\x8B\xEF\xBF\xBD", "\x1B\t?", "???"},
      // Host names in UTF-8: as they are, or in the code page; what is no
      // UTF-8, a C1 control and a character the code page lacks do not pass.
      {TextSet::kHost,
       "\xC3\xBC"
       "ber\t1",
       "\xC3\xBC"
       "ber\xE2\x97\x8B"
       "1",
       "\x81"
       "ber\t1",
       "\x81"
       "ber?1"},
      {TextSet::kHost, "\xFF\xC2\x9B\xE2\x80\x94", "\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x80\x94", "???",
       "???"},
      {TextSet::kHost, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "?", "?"},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.bytes);
    std::string utf8;
    AppendTextAsUtf8(utf8, c.bytes, c.set);
    EXPECT_EQ(utf8, c.utf8) << shown;
    std::string cp437;
    AppendTextAsCp437(cp437, c.bytes, c.set, true);
    EXPECT_EQ(cp437, c.cp437) << shown;
    std::string terminal;
    AppendTextAsBytes(terminal, cp437, c.set);
    EXPECT_EQ(terminal, c.terminal) << shown;
    EXPECT_EQ(HasControlBytes(cp437, c.set), c.terminal != cp437) << shown;
  }
}

// Host text that is not UTF-8 (the C locale) keeps its bytes in the code
// page form: they are the names on disk.
TEST(ConsoleText, HostBytesStayWhenHostTextIsNoUtf8) {
  std::string cp437;
  AppendTextAsCp437(cp437,
                    "\xC3\xBC"
                    "ber\xFF",
                    TextSet::kHost, false);
  EXPECT_EQ(cp437,
            "\xC3\xBC"
            "ber\xFF");
}

// Plain lines: CR LF becomes LF and the blanks at a line's end go, however
// the output is cut into pieces; blanks and a CR inside a line stay.
TEST(PlainLines, DropsTheBlanksAtLineEndsInAnyPieces) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Name    Fonts   \r\n", "Name    Fonts\n"},
      {"a \r b\r\n", "a \r b\n"},
      {"\r\r\n", "\r\n"},
      {"  \n\n   x  ", "\n\n   x"},
      {"x\ry \rz", "x\ry \rz"},
      {"no line end", "no line end"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Whole, in every cut into two pieces, and byte by byte.
    for (std::size_t cut = 0; cut <= c.in.size() + 1; ++cut) {
      PlainLines lines;
      std::string out;
      if (cut <= c.in.size()) {
        lines.Append(out, std::string_view(c.in).substr(0, cut));
        lines.Append(out, std::string_view(c.in).substr(cut));
      } else {
        for (const char b : c.in) lines.Append(out, std::string_view(&b, 1));
      }
      EXPECT_EQ(out, c.out) << "\"" << c.in << "\" cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace velor
