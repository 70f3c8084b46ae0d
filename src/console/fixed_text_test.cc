/*
 * Checks that a fixed-width text behaves like a row of blank-padded cells when it is measured,
 * indexed, cut, compared and filled from system bytes.
 */
#include "console/fixed_text.h"

#include <gtest/gtest.h>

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
  EXPECT_TRUE(FixedText<8>("C:\\A\\X") < FixedText<8>("C:\\A_B"));
  // Taken as signed char, 0x81 would be negative and sort before Z.
  EXPECT_TRUE(FixedText<4>("Z") < FixedText<4>("\x81"));
  EXPECT_EQ(ComparePadded("A  ", "A"), 0);
}

TEST(FixedText, NulBytesFromTheSystemBecomeBlanks) {
  FixedText<6> text;
  // The length 5 is passed explicitly because a view made from the literal alone would end at the
  // first NUL and lose the C.
  text.FromSystem(std::string_view("AB\0\0C", 5));
  EXPECT_EQ(text.Full(), "AB  C ");
}

}  // namespace
}  // namespace velor
