// JsonOutput writes JSON Lines for scripts: one object per reported
// document, in report order, and at the end one summary object. Texts from
// documents and font names are converted from code page 437 to UTF-8; the
// field names are fixed, so that scripts can rely on them:
//
//   {"path", "dos_path", "kind", "creator", "long_name",
//    "fonts": [{"id", "name", "status", "found_by", "drawn_as", "drawn_as_kind"}]}
//   {"summary": {"documents", "documents_losing_face", "documents_missing_fonts",
//                "fonts": [{"id", "name", "status", "documents", "drawn_as",
//                           "drawn_as_kind"}],
//                "left_out": {"count", "paths": [{"path", "reason"}]}}}
#ifndef VELOR_REPORT_JSON_OUTPUT_H_
#define VELOR_REPORT_JSON_OUTPUT_H_

#include <cstddef>
#include <string>

#include "console/record.h"
#include "docscan/document_result.h"
#include "fonts/font_catalog.h"
#include "report/summary.h"

namespace velor {

class JsonOutput {
 public:
  JsonOutput(Console& console, const FontCatalog& catalog) : console_(console), catalog_(catalog) {}

  // When set, every character beyond ASCII is written as a \u escape (for
  // a terminal that would show the UTF-8 bytes as code page characters).
  void set_ascii_only(bool asciiOnly) { asciiOnly_ = asciiOnly; }

  // The document's line.
  void WriteDocument(const DocumentResult& result);
  // The summary's line.
  void WriteSummary(const Summary& summary);

  // The text of a document's object, without the line end.
  std::string DocumentLine(const DocumentResult& result) const;
  std::string SummaryLine(const Summary& summary) const;

 private:
  // Writes the object's text at the start of `buffer`, growing the buffer
  // as needed, and returns the text's length (the buffer may hold more
  // bytes after it).
  std::size_t WriteDocumentText(std::string& buffer, const DocumentResult& result) const;
  std::size_t WriteSummaryText(std::string& buffer, const Summary& summary) const;

  Console& console_;
  const FontCatalog& catalog_;
  bool asciiOnly_ = false;
  // The buffer lines are written in, kept from one line to the next with
  // its size.
  std::string line_;
};

}  // namespace velor

#endif  // VELOR_REPORT_JSON_OUTPUT_H_
