// TextReport writes the console report of one document: an empty line, the
// path line and the description line, then its fonts, each once, three to
// a line, as installed (only with the known-fonts switch), database ("*"
// and the name) or unknown, or a closing message when there is nothing to
// list. A GWE v1 document not completely updated to v2 gets its note. Every
// line passes through the pager, and a stop at a pause ends the report at
// once. A document whose font scan ended by a read failure gets the lines
// completed before the failure, then the failure is reported and the run
// ends.
//
// It follows the document reader as a DocumentObserver, so that the lines
// appear while a long document is still being read and a stop at a pause
// also stops the reading; Write reports a result read before.
#ifndef VELOR_REPORT_TEXT_REPORT_H_
#define VELOR_REPORT_TEXT_REPORT_H_

#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "base/language.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/document_reader.h"
#include "docscan/document_result.h"
#include "fonts/font_catalog.h"

namespace velor {

enum class ReportResult {
  kDone,     // the document's lines are written
  kStopped,  // the user asked to stop at a pause (or a console write failed)
  kAborted,  // a read failure of the document ended the run
};

struct ReportSettings {
  bool paging = false;
  bool knownFonts = false;  // list installed fonts too
  Language language = DefaultLanguage();
  bool hostPaths = false;  // the path line shows the host path
};

class TextReport final : public DocumentObserver {
 public:
  TextReport(Console& console, const FontCatalog& catalog) : console_(console), catalog_(catalog) {}

  // Sets what the next documents' reports follow; `counter` must outlive
  // them.
  void Start(const ReportSettings& settings, LineCount& counter) {
    settings_ = settings;
    counter_ = &counter;
  }

  // DocumentObserver: the heading lines, then each font as it is found.
  bool Begin(const DocumentResult& result) override;
  bool Found(const DocumentResult& result, const DocumentFont& font) override;
  // After the reading: the last font line, the closing message or the
  // read failure.
  ReportResult End(const DocumentResult& result);

  // The whole report of a result read before.
  ReportResult Write(const DocumentResult& result);

 private:
  bool WriteLine(std::string_view text, TextSet set);

  Console& console_;
  const FontCatalog& catalog_;
  ReportSettings settings_;
  LineCount* counter_ = nullptr;
  std::string pathLine_;
  // The document being reported.
  FixedText<80> line_;
  int entries_ = 0;
  int listed_ = 0;
  bool stopped_ = false;
};

}  // namespace velor

#endif  // VELOR_REPORT_TEXT_REPORT_H_
