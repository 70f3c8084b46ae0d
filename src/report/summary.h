// Summary is the answer for a whole collection: every font that some
// reported document uses and that is not installed, with the number of
// documents that use it and what the system draws instead, and the totals.
// A font the system draws in its own face (the same face from another
// maker) is told apart from one the default font stands in for: a document
// that uses one of those loses a face.
// It takes each document's result as the run reports it and writes, at the
// end, the text table (through the pager) or hands its rows to the JSON
// output.
#ifndef VELOR_REPORT_SUMMARY_H_
#define VELOR_REPORT_SUMMARY_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/document_result.h"
#include "fonts/font_catalog.h"

namespace velor {

// Why something was left out of a run.
enum class LeftOutReason : std::uint8_t {
  kUnreadableFile,       // a selected file that could not be opened or read
  kUnreadableDirectory,  // a directory that could not be read
  kNotFound,             // a file specification without wildcards that names nothing
  kBadStartDirectory,    // a start directory that does not exist or cannot be searched
  kStructureNotRead,     // a document whose structure could not be read for want of memory
  kCopyRefused,          // a document whose fonts cannot be replaced soundly: no copy
  kCopyExists,           // a copy not written: a file of its name exists
  kCopyFailed,           // a copy that could not be written
};

// The word a script reads for a reason.
std::string_view LeftOutReasonName(LeftOutReason reason);

class Summary {
 public:
  struct LeftOut {
    std::string path;  // the host path, or the DOS path where it leads nowhere
    LeftOutReason reason = LeftOutReason::kUnreadableFile;
    int status = 0;  // the platform's status of the failure, where one is known
  };

  struct Row {
    std::uint16_t id = 0;
    FontClass fontClass = FontClass::kUnknown;
    std::uint32_t documents = 0;
    // Drawn in its own face by a font of another maker.
    bool sameFace = false;
  };

  // A replacement made in the copies, over every copied document.
  struct ReplacementRow {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint32_t documents = 0;
    std::array<std::uint32_t, 4> places{};
  };

  explicit Summary(const FontCatalog& catalog);

  // Counts one reported document.
  void Add(const DocumentResult& result);

  // The fonts not installed: most documents first, then by identifier.
  std::vector<Row> Rows() const;
  std::uint64_t documents() const { return documents_; }
  std::uint64_t documentsMissingFonts() const { return documentsMissing_; }
  // Documents with a font that is not drawn in its own face.
  std::uint64_t documentsLosingFace() const { return documentsLosingFace_; }

  // Writes the table and the totals line through the pager. False when the
  // run is to stop (a stop at a pause or a failed write).
  bool WriteText(Console& console, LineCount& counter, bool paging, Language language) const;
  // The closing line: documents reported, those missing fonts, those that
  // lose a face, fonts not installed.
  std::string Totals(Language language) const;

  // Something the run left out, with its path (and the platform's status
  // of the failure that left it out, where one is known).
  void LeaveOut(std::string path, LeftOutReason reason, int status = 0);
  // Things the run left out that have no path of their own (directories
  // left out by the subdirectory collection for their path's length or
  // for want of table room).
  void CountLeftOut(std::uint64_t count) { leftOutCount_ += count; }
  const std::vector<LeftOut>& leftOut() const { return leftOut_; }
  std::uint64_t leftOutCount() const { return leftOutCount_; }
  // The line that counts what was left out ("2 files or directories left
  // out: ..."); empty when nothing was.
  std::string LeftOutLine(Language language) const;

  // Copies (--replace-fonts): counted by Add from each result's repair.
  bool repairAsked() const { return repairAsked_; }
  // Copies written (or, in a dry run, that would be written).
  std::uint64_t copies() const { return copies_; }
  // Documents that needed a change and were not copied (refused, a file
  // of the copy's name existed, the write failed).
  std::uint64_t refusedCopies() const { return refusedCopies_; }
  // In the order first met.
  const std::vector<ReplacementRow>& Replacements() const { return replacements_; }
  // "Copies: 3, not copied: 1; 1000 -> 5000 (12 places)"
  std::string RepairLine(Language language) const;

 private:
  const FontCatalog& catalog_;
  std::vector<std::uint32_t> counts_;  // documents per identifier
  std::vector<std::uint16_t> ids_;     // identifiers counted, in order of first use
  std::uint64_t documents_ = 0;
  std::uint64_t documentsMissing_ = 0;
  std::uint64_t documentsLosingFace_ = 0;
  std::vector<LeftOut> leftOut_;
  std::uint64_t leftOutCount_ = 0;
  bool repairAsked_ = false;
  std::uint64_t copies_ = 0;
  std::uint64_t refusedCopies_ = 0;
  std::vector<ReplacementRow> replacements_;
};

}  // namespace velor

#endif  // VELOR_REPORT_SUMMARY_H_
