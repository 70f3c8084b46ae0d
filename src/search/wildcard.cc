#include "search/wildcard.h"

namespace velor {

int MatchFileName(const FixedText<12>& pattern, const FixedText<12>& name) {
  // Only "*.*" and exact names are understood so far.
  if (pattern == std::string_view("*.*")) return 0;
  return pattern == name ? 0 : 1;
}

}  // namespace velor
