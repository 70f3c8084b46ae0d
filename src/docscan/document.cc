#include "docscan/document.h"

namespace velor {

int ReadDocumentHeader(Platform&, Language, const FixedText<4>&,
                       std::string_view, const FixedText<12>&, FixedText<80>&,
                       int&) {
  // The document reader is not built yet: no file is taken for a document.
  return 1;
}

}  // namespace velor
