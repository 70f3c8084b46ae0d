/*
 * Checks the blank-padded field: its length, cutting, comparison and each way of writing to it.
 * The last test runs one field through a chain of writes, so every step starts from what the step
 * before left behind.
 */
#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velor {
namespace {

TEST(FixedText, LengthIsTheLastNonBlankAndPositionsCountFromOne) {
  FixedText<8> text(" AB C");
  EXPECT_EQ(text.Length(), 5u);
  EXPECT_EQ(text.Trimmed(), " AB C");
  EXPECT_EQ(text.Full(), " AB C   ");
  EXPECT_EQ(text.At(2), 'A');
  EXPECT_EQ(text.At(8), ' ');
  EXPECT_EQ(text.At(0), '\0');
  EXPECT_EQ(text.At(9), '\0');
  EXPECT_EQ(FixedText<4>("").Length(), 0u);
}

TEST(FixedText, LongerTextIsCut) { EXPECT_EQ(FixedText<4>("ABCDEF").Full(), "ABCD"); }

TEST(FixedText, FieldsOfDifferentWidthsCompareAsIfPadded) {
  EXPECT_TRUE(FixedText<4>("AB") == FixedText<12>("AB"));
  EXPECT_FALSE(FixedText<4>("AB") == FixedText<12>("ABC"));
  // A blank sorts before every printable character, bytes compare unsigned.
  EXPECT_TRUE(FixedText<8>("C:\\A") < FixedText<8>("C:\\AB"));
  // The fifth characters decide: the backslash is 0x5C and the underscore 0x5F.
  EXPECT_TRUE(FixedText<8>("C:\\A\\X") < FixedText<8>("C:\\A_B"));
  // As signed values 0x81 would be negative and sort before 'Z'.
  EXPECT_TRUE(FixedText<4>("Z") < FixedText<4>("\x81"));
  EXPECT_EQ(ComparePadded("A  ", "A"), 0);
}

TEST(FixedText, NulBytesFromTheSystemBecomeBlanks) {
  FixedText<6> text;
  // The explicit length keeps the text from ending at its first NUL.
  text.FromSystem(std::string_view("AB\0\0C", 5));
  EXPECT_EQ(text.Full(), "AB  C ");
}

// A field that held a longer text, was written at single positions or
// through its bytes, always shows exactly what it holds now.
TEST(FixedText, EveryWayOfWritingLeavesTheRightLengthAndPadding) {
  FixedText<16> text("LONG TEXT HERE");
  text.Set("AB");
  EXPECT_EQ(text.Full(), "AB              ");
  EXPECT_EQ(text.Length(), 2u);
  text.SetAt(10, 'X');
  EXPECT_EQ(text.Trimmed(), "AB       X");
  // A blank does not shrink the extent, so Length must scan back from position 10 to 2.
  text.SetAt(10, ' ');
  EXPECT_EQ(text.Trimmed(), "AB");
  text.SetAt(16, ' ');
  EXPECT_EQ(text.Length(), 2u);
  // The non-const data() widens the extent to the whole field, so bytes at offsets 12 and 13
  // count.
  std::memcpy(text.data() + 12, "YZ", 2);
  EXPECT_EQ(text.Trimmed(), "AB          YZ");
  text.Clear();
  EXPECT_EQ(text.Full(), std::string(16, ' '));
  EXPECT_EQ(text.Length(), 0u);
  text.FromSystem(std::string_view("C\0D", 3));
  EXPECT_EQ(text.Trimmed(), "C D");
  FixedText<16> copy;
  copy.Set("A MUCH LONGER ON");
  copy = text;
  EXPECT_EQ(copy.Full(), text.Full());
  EXPECT_TRUE(copy == FixedText<4>("C D"));
  EXPECT_TRUE(FixedText<4096>("C D") == copy);
}

}  // namespace
}  // namespace velor
