// MatchFileName decides whether a file name is selected by the user's file
// pattern, with the program's own rules for "*" and "?": the extension is
// tested against a fixed table of pattern shapes, the base name by a prefix,
// inner segment and suffix walk.
#ifndef VELOR_SEARCH_WILDCARD_H_
#define VELOR_SEARCH_WILDCARD_H_

#include "console/fixed_text.h"

namespace velor {

// 0 when `name` (as the directory search reports it) is selected by
// `pattern`; any other value when it is not.
int MatchFileName(const FixedText<12>& pattern, const FixedText<12>& name);

}  // namespace velor

#endif  // VELOR_SEARCH_WILDCARD_H_
