#include "platform/locale.h"

#include <gtest/gtest.h>

namespace velor {
namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is set names the locale; its
// character set decides.
TEST(LocaleNameIsUtf8, TheFirstSetValueDecides) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8@euro", true},
      {"", "sv_SE.Utf-8", "C", true},
      {"C", nullptr, "de_DE.UTF-8", false},
      {nullptr, "de_DE.ISO-8859-1", "de_DE.UTF-8", false},
      {nullptr, nullptr, "de_DE", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "xx.UTF-16", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleNameIsUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace velor
