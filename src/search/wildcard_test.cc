#include "search/wildcard.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velor {
namespace {

struct Case {
  std::string_view pattern;
  std::string_view name;
  bool selected;
};

TEST(MatchFileName, PatternTable) {
  const Case cases[] = {
      {"*.*", "ABC.GEO", true},
      {"*.*", "README", true},
      {"*.*", "ABCDEFGH.GEO", true},
      {"*.GEO", "ABCDEFGH.GEO", true},
      {"*.GEO", "ABC.TXT", false},
      {"*.geo", "ABC.GEO", true},  // pattern letters are upper-cased
      {"AB.GEO", "AB.TXT", false},
      {"*", "README", true},  // no extension on either side
      {"*", "A.B", false},
      {"README", "README", true},
      {"*X.GEO", "ABX.GEO", true},
      {"*X.GEO", "X.GEO", true},
      {"A*C.GEO", "ABC.GEO", true},
      {"A*C.GEO", "AC.GEO", true},
      {"A?C.*", "ABC.X", true},
      {"A?C.*", "AC.X", false},
      {"????????.*", "ABCDEFGH.X", true},
      {"????????.*", "ABC.X", false},
      {"*.???", "A.GEO", true},
      {"*.???", "A.GE", false},
      {"*.G??", "A.G", true},
      {"*.??*", "A.GEO", false},  // two "?" and a "*" never match
      {"*.*O", "A.GEO", true},
      {"*.*O", "A.GO", false},  // "*", b, blank tests E's third character
      {"*.G*O", "A.GXO", true},
      {"*.**", "A.GE", false},
      {"A?B*.*", "AXB.Q", true},
      {"A?B*.*", "AB.Q", true},  // "?" inside the walk is only a boundary
      {"A?B*.*", "AXYZB.Q", true},
      {"*A*B*C*", "XAYBZC", true},
      {"*A*B*C*", "ACBC", true},
      {"*A*B*C*", "CAB", false},
      // The remaining shapes of the extension table.
      {"*.G", "A.GEO", false},   // no "*": blanks must match too
      {"*.*E*", "A.GEO", true},  // "*", c, "*"
      {"*.*E*", "A.GXO", false},
      {"*.G**", "A.GXX", true},  // c, "*", "*"
      {"*.G**", "A.XGG", false},
      {"*.**O", "A.XYO", true},  // "*", "*", c
      {"*.**O", "A.OXY", false},
      {"*.GE*", "A.GEX", true},  // a, b, "*"
      {"*.GE*", "A.GXE", false},
      {"*.?E*", "A.XEY", true},
      {"*.G*", "A.G", true},  // a, "*", blank
      {"*.G*", "A.X", false},
      {"*.*EO", "A.GEO", true},  // "*", b, c
      {"*.*EO", "A.GEX", false},
      {"*.A.B", "X.AZB", true},  // a second dot acts as a star: A, "*", B
      {"*.A.B", "X.AZZ", false},
      // The base-name walk.
      {"AB*", "ABCDEF", true},
      {"AB*", "XABC", false},
      {"*EF", "ABCDEF", true},
      {"*EF", "ABCDEX", false},
      {"A*X*Z", "ABXYZ", true},
      {"A*X*Z", "ABYZ", false},
      {"ABCDEFGHI", "ABCDEFGH", true},  // nine characters, no dot: the base is eight
      {"?", "A", true},
      {"?", "AB", false},
      {"?", "A.X", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchFileName(FixedText<12>(c.pattern), FixedText<12>(c.name)) == 0, c.selected)
        << c.pattern << " / " << c.name;
  }
}

// Shell rules for host names: "*" any run (also none), "?" one character,
// no split at the dot, case folded as DOS folds it.
TEST(MatchHostName, MatchesAsAShellDoes) {
  struct Case {
    std::string pattern;
    std::string name;
    bool selected;
  };
  const Case cases[] = {
      {"LETTER*", "LETTER ONE.000", true},
      {"letter*", "LETTER ONE.000", true},
      {"*BANK*", "MY BANK STATEMENT.GEO", true},
      {"*BANK*", "MY BAN K.GEO", false},
      {"*", "", true},
      {"?", "", false},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"*.GEO", "A.B.GEO", true},     // the last dot is no boundary either
      {"*.GEO", "A.GEO.BAK", false},  // no 8.3 cut: the name ends the match
      {"A*B*C", "AXBXBXC", true},     // a star takes more after a mismatch
      {"A*B*C", "AXBXBX", false},
      {"**X", "X", true},
      {"\x84RGER*", "\x8eRGER 1.GEO", true},  // a with diaeresis in either case
      {"SCHREIBEN NUMMER ??", "SCHREIBEN NUMMER 07", true},
      {"SCHREIBEN NUMMER ??", "SCHREIBEN NUMMER 7", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchHostName(c.pattern, c.name), c.selected) << c.pattern << " / " << c.name;
  }
}

}  // namespace
}  // namespace velor
