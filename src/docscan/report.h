// FontReporter writes the font part of the report for one accepted
// document: it runs the font scan and lists every font once, three to a
// line, as installed, database ("*") or unknown, or a closing message.
// It is made once per run and holds all the memory the reports need.
#ifndef VELOR_DOCSCAN_REPORT_H_
#define VELOR_DOCSCAN_REPORT_H_

#include <string_view>

#include "console/fixed_text.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/font_tables.h"
#include "driver/language.h"
#include "platform/platform.h"

namespace velor {

enum class ReportResult {
  kDone,     // the document's font lines are written
  kStopped,  // the user asked to stop at a pause
  kAborted,  // a read failure of the document ended the run
};

struct ReportSettings {
  bool paging = false;
  bool knownFonts = false;
  Language language = DefaultLanguage();
};

class FontReporter {
 public:
  FontReporter(Platform& platform, Console& console,
               const FontBufferTable& fontBuffer,
               const FontDatabaseTable& fontDatabase);

  ReportResult Report(const ReportSettings& settings, LineCount& counter,
                      std::string_view directory,
                      const FixedText<12>& displayName, int kind);

 private:
  Platform& platform_;
  Console& console_;
  const FontBufferTable& fontBuffer_;
  const FontDatabaseTable& fontDatabase_;
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_REPORT_H_
