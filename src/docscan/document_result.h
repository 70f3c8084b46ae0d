// DocumentResult is everything the run learns about one reported document:
// where it is, the facts of its header and the fonts it uses in the order
// they were found, each once and classified. It is produced once per
// document and handed to every output the run asked for (the text report,
// JSON Lines, the summary), so that the outputs never read the document
// themselves and always agree.
#ifndef VELOR_DOCSCAN_DOCUMENT_RESULT_H_
#define VELOR_DOCSCAN_DOCUMENT_RESULT_H_

#include <array>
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

// Why a document is not copied with its fonts replaced.
enum class RepairRefusal : std::uint8_t {
  kNone,
  kVersion1,    // a version-1 document (or one not completely updated)
  kNotVm,       // no VM file behind the header
  kCompressed,  // a block in use is compressed
  kBackup,      // the block table holds backup or duplicate blocks
  kDamaged,     // the structure reader stopped at damage
  kOutside,     // a font to be replaced lies outside every verified structure
};

// One replacement made in a document, with the places it changed by kind
// (text, cells, graphics, draft: the order of PlaceKind).
struct Replacement {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  std::array<std::uint32_t, 4> places{};
  std::uint32_t Total() const { return places[0] + places[1] + places[2] + places[3]; }
};

// What became of a document's copy (--replace-fonts).
enum class CopyOutcome : std::uint8_t {
  kNotAsked,   // no copies asked for
  kUnchanged,  // nothing to replace: not copied
  kCopied,     // the copy was written (with --replace-fonts-all also unchanged ones)
  kDryRun,     // the copy would be written
  kRefused,    // it cannot be changed soundly: no copy
  kExists,     // a file of the copy's name exists: not overwritten
  kFailed,     // the copy could not be written
};

struct DocumentRepair {
  CopyOutcome outcome = CopyOutcome::kNotAsked;
  RepairRefusal refusal = RepairRefusal::kNone;
  std::vector<Replacement> replaced;
  std::string copyPath;  // the copy's host path (also in a dry run)
  // Fonts the copy would still name outside the verified places (kOutside).
  std::vector<std::uint16_t> left;
  // Fonts the byte-pattern scan found that no verified place holds.
  std::uint32_t unplaced = 0;
  // Text objects that select a default attribute by a word, left as they are.
  std::uint32_t defaultAttrObjects = 0;
  int status = 0;  // of a failed write

  void Clear() {
    outcome = CopyOutcome::kNotAsked;
    refusal = RepairRefusal::kNone;
    replaced.clear();
    copyPath.clear();
    left.clear();
    unplaced = 0;
    defaultAttrObjects = 0;
    status = 0;
  }
};

struct DocumentResult {
  std::string hostPath;  // the host's own path of the document
  std::string dosPath;   // directory and DOS name, as the path line shows them
  // The host paths of the disk images and archives the document lies in,
  // outermost first; empty for a document of the host tree.
  std::vector<std::string> containers;
  FixedText<12> displayName;
  DocumentHeader header;
  // The fonts in the order found: those of the byte-pattern scan first, then
  // those only the structure reader found.
  std::vector<DocumentFont> fonts;
  // Whether the document's fonts were looked for (a GWE v1 document not
  // completely updated to v2 is only noted).
  bool fontsRead = false;
  // 0, or the status of a read failure that ended the font scan (the fonts
  // found before it are kept; the run then ends); where the document could
  // not be opened or its header read, the platform's status of that.
  int readStatus = 0;
  // An output ended the reading early (the run is to stop).
  bool stopped = false;
  // The structure reader could not have the memory it needed: the fonts
  // are those of the byte-pattern scan alone.
  bool structureLeftOut = false;
  // The copy with the missing fonts replaced, when copies were asked for.
  DocumentRepair repair;

  // Empties the result for the next document, keeping its memory.
  void Clear() {
    hostPath.clear();
    dosPath.clear();
    containers.clear();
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
    repair.Clear();
  }
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_DOCUMENT_RESULT_H_
