#include "search/wildcard.h"

#include <cstddef>

#include "base/char_sets.h"

namespace velor {

namespace {

constexpr int kMatch = 0;
constexpr int kNoMatch = 1;

bool IsWildcard(char c) { return c == '*' || c == '?'; }

// Splits at the first dot among positions 1 to 8; without one, the base is
// positions 1 to 8 and the extension positions 10 to 12. "." and ".." are
// their own base.
void Split(const FixedText<12>& text, SplitName& parts) {
  if (text == std::string_view(".") || text == std::string_view("..")) {
    parts.base.Set(text.Trimmed());
    parts.ext.Clear();
    return;
  }
  const std::string_view full = text.Full();
  for (std::size_t k = 1; k <= 8; ++k) {
    if (text.At(k) == '.') {
      parts.base.Set(full.substr(0, k - 1));
      parts.ext.Set(full.substr(k, 3));
      return;
    }
  }
  parts.base.Set(full.substr(0, 8));
  parts.ext.Set(full.substr(9, 3));
}

// The extension table: the first row whose shape fits the pattern
// extension `x` decides about the name extension `e`.
bool ExtensionMatches(const FixedText<3>& x, const FixedText<3>& e) {
  const char x1 = x.At(1), x2 = x.At(2), x3 = x.At(3);
  const char e1 = e.At(1), e2 = e.At(2), e3 = e.At(3);
  const bool s1 = x1 == '*', s2 = x2 == '*', s3 = x3 == '*';
  if (!s1 && !s2 && !s3) {
    if (x1 == '?' && x2 == '?' && x3 == '?') return e1 != ' ' && e2 != ' ' && e3 != ' ';
    for (std::size_t k = 1; k <= 3; ++k) {
      if (x.At(k) != '?' && x.At(k) != e.At(k)) return false;
    }
    return true;
  }
  if (s1 && s2 && s3) return true;
  if (s1 && x2 == ' ' && x3 == ' ') return true;
  if (s1 && s2 && x3 == ' ') return e3 != ' ';
  if (s1 && !s2 && s3) return x2 == '?' || e2 == x2;
  if (!s1 && s2 && s3) return x1 == '?' || e1 == x1;
  if (s1 && s2) return x3 == '?' || e3 == x3;  // x3 is neither blank nor "*"
  if (!s1 && !s2) {                            // a, b, "*"
    if (x1 == '?' && x2 == '?') return false;
    return (x1 == '?' || x1 == e1) && (x2 == '?' || x2 == e2);
  }
  if (!s1) return (x1 == '?' || x1 == e1) && (x3 == ' ' || x3 == '?' || x3 == e3);  // a, "*", c
  if (x3 == ' ') return x2 == '?' || e3 == x2;  // "*", b, blank: b is tested against E's third
  return (x2 == '?' || x2 == e2) && (x3 == '?' || x3 == e3);  // "*", b, c
}

}  // namespace

int MatchExtension(const FixedText<12>& pattern, const FixedText<12>& name, SplitName& patternParts,
                   SplitName& nameParts) {
  FixedText<12> upper = pattern;
  for (std::size_t k = 1; k <= 12; ++k) {
    const char c = upper.At(k);
    if (c >= 'a' && c <= 'z') upper.SetAt(k, static_cast<char>(c - 0x20));
  }
  Split(upper, patternParts);
  Split(name, nameParts);
  for (std::size_t k = 1; k <= 3; ++k) {
    if (patternParts.ext.At(k) == '.') patternParts.ext.SetAt(k, '*');
  }
  return ExtensionMatches(patternParts.ext, nameParts.ext) ? kMatch : kNoMatch;
}

int MatchBaseName(const FixedText<8>& b, const FixedText<8>& m) {
  bool hasStar = false;
  for (std::size_t i = 1; i <= 8; ++i) hasStar = hasStar || b.At(i) == '*';
  if (!hasStar) {
    for (std::size_t i = 1; i <= 8; ++i) {
      const char bc = b.At(i);
      const char mc = m.At(i);
      if (bc == '?' ? mc == ' ' : bc != mc) return kNoMatch;
    }
    return kMatch;
  }

  const std::size_t lb = b.Length();
  const std::size_t lm = m.Length();
  std::size_t total = 0;
  bool allStars = true;
  for (std::size_t i = 1; i <= lb; ++i) {
    if (IsWildcard(b.At(i))) ++total;
    if (b.At(i) != '*') allStars = false;
  }
  if (allStars) return kMatch;

  // p: position in M; a: position in B behind the last wildcard handled;
  // w: wildcards met so far. "?" only marks a segment boundary here.
  std::size_t p = 0;
  std::size_t a = 0;
  std::size_t w = 0;
  for (std::size_t i = 1; i <= lb; ++i) {
    if (p > lm) return kNoMatch;
    const char c = b.At(i);
    if (!IsWildcard(c)) continue;
    ++w;
    if (i == 1) {
      if (total > w) p = 1;
      a = 2;
    } else if (w == 1) {
      for (std::size_t j = 1; j < i; ++j) {
        if (m.At(j) != b.At(j)) return kNoMatch;
      }
      p = i;
      a = i + 1;
    } else {
      if (p > lm) return kNoMatch;
      // The segment B(a..i-1) without trailing blanks, searched for in the
      // 8-character field holding M(p..lm) followed by blanks.
      std::size_t length = i - a;
      while (length > 0 && b.At(a + length - 1) == ' ') --length;
      const auto field = [&](std::size_t q) { return p + q - 1 <= lm ? m.At(p + q - 1) : ' '; };
      std::size_t found = 0;
      for (std::size_t q = 1; q + length <= 9 && found == 0; ++q) {
        bool same = true;
        for (std::size_t k = 0; k < length && same; ++k) same = field(q + k) == b.At(a + k);
        if (same) found = q;
      }
      if (found == 0) return kNoMatch;
      p = c == '*' ? p + found - 1 + length : p + 2;
      a = i + 1;
    }
  }
  if (a > lb) return kMatch;
  std::size_t length = lb - a + 1;
  while (length > 0 && b.At(a + length - 1) == ' ') --length;
  if (length > lm) return kNoMatch;
  for (std::size_t k = 0; k < length; ++k) {
    if (m.At(lm - length + 1 + k) != b.At(a + k)) return kNoMatch;
  }
  return kMatch;
}

int MatchFileName(const FixedText<12>& pattern, const FixedText<12>& name) {
  SplitName patternParts;
  SplitName nameParts;
  const int result = MatchExtension(pattern, name, patternParts, nameParts);
  if (result != kMatch) return result;
  return MatchBaseName(patternParts.base, nameParts.base);
}

bool MatchHostName(std::string_view pattern, std::string_view name) {
  // The classic walk with one remembered star: on a mismatch the last "*"
  // takes one more character. Linear in the common case, never worse than
  // the product of the lengths.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || DosUpper(pattern[p]) == DosUpper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace velor
