// ReadDocumentHeader decides from a file's first 128 bytes whether it is a
// GeoWorks document (GWE v1 or GWE v2), applies the token filter and builds
// the description line.
#ifndef VELOR_DOCSCAN_DOCUMENT_H_
#define VELOR_DOCSCAN_DOCUMENT_H_

#include <string_view>

#include "console/fixed_text.h"
#include "driver/language.h"
#include "platform/platform.h"

namespace velor {

// Document kinds.
inline constexpr int kKindV1 = 1;
inline constexpr int kKindV2 = 2;
inline constexpr int kKindV1NotUpdated = -1;

// Returns 0 for an accepted document (with `documentLine` and `kind` set);
// any other status means the file is skipped.
int ReadDocumentHeader(Platform& platform, Language language,
                       const FixedText<4>& tokenFilter,
                       std::string_view directory,
                       const FixedText<12>& displayName,
                       FixedText<80>& documentLine, int& kind);

}  // namespace velor

#endif  // VELOR_DOCSCAN_DOCUMENT_H_
