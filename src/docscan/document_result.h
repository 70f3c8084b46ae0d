// DocumentResult is everything the run learns about one reported document:
// where it is, the facts of its header and the fonts it uses in the order
// they were found, each once and classified. It is produced once per
// document and handed to every output the run asked for (the text report,
// JSON Lines, the summary), so that the outputs never read the document
// themselves and always agree.
#ifndef VELOR_DOCSCAN_DOCUMENT_RESULT_H_
#define VELOR_DOCSCAN_DOCUMENT_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "docscan/document.h"

namespace velor {

// How the report names a font.
enum class FontClass : std::uint8_t {
  kInstalled,  // installed in GeoWorks
  kDatabase,   // known from the font database
  kUnknown,    // known to neither
};

// Which readers found a font.
inline constexpr std::uint8_t kFoundByPattern = 1;
inline constexpr std::uint8_t kFoundByStructure = 2;

// Tells how the report names a font identifier. The reading classifies each
// font as it finds it; the fonts layer answers (FontCatalog), so that the
// reading needs nothing of the installation.
class FontClassifier {
 public:
  virtual FontClass Classify(std::uint16_t id) const = 0;

 protected:
  ~FontClassifier() = default;
};

struct DocumentFont {
  std::uint16_t id = 0;
  FontClass fontClass = FontClass::kUnknown;
  std::uint8_t foundBy = 0;
};

struct DocumentResult {
  std::string hostPath;  // the host's own path of the document
  std::string dosPath;   // directory and DOS name, as the path line shows them
  FixedText<12> displayName;
  DocumentHeader header;
  // The fonts in the order found: those of the byte-pattern scan first, then
  // those only the structure reader found.
  std::vector<DocumentFont> fonts;
  // Whether the document's fonts were looked for (a GWE v1 document not
  // completely updated to v2 is only noted).
  bool fontsRead = false;
  // 0, or the status of a read failure that ended the font scan (the fonts
  // found before it are kept; the run then ends).
  int readStatus = 0;
  // An output ended the reading early (the run is to stop).
  bool stopped = false;
  // The structure reader could not have the memory it needed: the fonts
  // are those of the byte-pattern scan alone.
  bool structureLeftOut = false;

  // Empties the result for the next document, keeping its memory.
  void Clear() {
    hostPath.clear();
    dosPath.clear();
    displayName.Clear();
    header.kind = 0;
    header.documentLine.Clear();
    header.longName.clear();
    header.hasCreator = false;
    fonts.clear();
    fontsRead = false;
    readStatus = 0;
    stopped = false;
    structureLeftOut = false;
  }
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_DOCUMENT_RESULT_H_
