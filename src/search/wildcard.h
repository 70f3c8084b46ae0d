// MatchFileName decides whether a file name is selected by the user's file
// pattern, with the program's own rules for "*" and "?": the extension is
// tested against a fixed table of pattern shapes (MatchExtension), the base
// name by a prefix, inner segment and suffix walk (MatchBaseName). The rules
// differ from those of DOS on purpose; they decide which documents a run
// reports.
#ifndef VELOR_SEARCH_WILDCARD_H_
#define VELOR_SEARCH_WILDCARD_H_

#include <string_view>

#include "base/fixed_text.h"

namespace velor {

// A 12-character name or pattern split at its first dot among positions 1
// to 8 into an 8-character base and a 3-character extension.
struct SplitName {
  FixedText<8> base;
  FixedText<3> ext;
};

// 0 when `name` (as the directory search reports it) is selected by
// `pattern` (letters a to z are taken as upper case); any other value when
// it is not.
int MatchFileName(const FixedText<12>& pattern, const FixedText<12>& name);

// Upper-cases the pattern's letters a to z, splits both texts, turns every
// dot of the pattern's extension into "*" and tests the extensions: 0 when
// they match. The split forms are handed back for MatchBaseName.
int MatchExtension(const FixedText<12>& pattern, const FixedText<12>& name, SplitName& patternParts,
                   SplitName& nameParts);

// Tests the base names: 0 when `nameBase` is selected by `patternBase`.
int MatchBaseName(const FixedText<8>& patternBase, const FixedText<8>& nameBase);

// True when `name` is matched by `pattern` as a shell matches a file name:
// "*" any run of characters (none too), "?" one character, every other
// character itself without regard to case (upper-cased as DOS does), and
// "." no more than a character: no split into base and extension. Serves
// the host names of long-named files, which a DOS pattern cannot reach.
bool MatchHostName(std::string_view pattern, std::string_view name);

}  // namespace velor

#endif  // VELOR_SEARCH_WILDCARD_H_
