// Summary is the answer for a whole collection: every font that some
// reported document uses and that is not installed, with the number of
// documents that use it and what the system draws instead, and the totals.
// It takes each document's result as the run reports it and writes, at the
// end, the text table (through the pager) or hands its rows to the JSON
// output.
#ifndef VELOR_REPORT_SUMMARY_H_
#define VELOR_REPORT_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/language.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/document_result.h"
#include "fonts/font_catalog.h"

namespace velor {

class Summary {
 public:
  struct Row {
    std::uint16_t id = 0;
    FontClass fontClass = FontClass::kUnknown;
    std::uint32_t documents = 0;
  };

  explicit Summary(const FontCatalog& catalog);

  // Counts one reported document.
  void Add(const DocumentResult& result);

  // The fonts not installed: most documents first, then by identifier.
  std::vector<Row> Rows() const;
  std::uint64_t documents() const { return documents_; }
  std::uint64_t documentsMissingFonts() const { return documentsMissing_; }

  // Writes the table and the totals line through the pager. False when the
  // run is to stop (a stop at a pause or a failed write).
  bool WriteText(Console& console, LineCount& counter, bool paging, Language language) const;
  // The closing line: documents reported, those missing fonts, fonts not
  // installed.
  std::string Totals(Language language) const;

 private:
  const FontCatalog& catalog_;
  std::vector<std::uint32_t> counts_;  // documents per identifier
  std::vector<std::uint16_t> ids_;     // identifiers counted, in order of first use
  std::uint64_t documents_ = 0;
  std::uint64_t documentsMissing_ = 0;
};

}  // namespace velor

#endif  // VELOR_REPORT_SUMMARY_H_
