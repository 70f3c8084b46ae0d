// FontReporter writes the font part of the report for one accepted
// document: it runs the font scan and lists every font the document uses
// once, three to a line, as installed (from the font buffer table),
// database ("*" and the name) or unknown, or writes a closing message when
// there is nothing to list. A GWE v1 document not completely updated to v2
// gets only a note. Every line passes through the pager.
//
// It is made once per run, after both font tables are loaded (they must not
// change afterwards), and holds all the memory the reports need, so that
// nothing is allocated per document.
#ifndef VELOR_DOCSCAN_REPORT_H_
#define VELOR_DOCSCAN_REPORT_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/fixed_text.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/block_reader.h"
#include "docscan/font_scan.h"
#include "docscan/font_tables.h"
#include "common/language.h"
#include "platform/platform.h"

namespace velor {

enum class ReportResult {
  kDone,     // the document's font lines are written
  kStopped,  // the user asked to stop at a pause (or a console write failed)
  kAborted,  // a read failure of the document ended the run
};

struct ReportSettings {
  bool paging = false;
  bool knownFonts = false;  // list installed fonts too
  Language language = DefaultLanguage();
};

class FontReporter {
 public:
  FontReporter(Platform& platform, Console& console, const FontBufferTable& fontBuffer,
               const FontDatabaseTable& fontDatabase);

  // Reports the document `directory` + `displayName` of `kind`. A read
  // failure of the document writes "  IND was", its status and " !!!" on
  // the console device and " Abort" on the console, and returns kAborted.
  ReportResult Report(const ReportSettings& settings, LineCount& counter,
                      std::string_view directory, const FixedText<12>& displayName, int kind);

 private:
  // Classifies the identifiers of the scan in progress.
  class Classifier final : public FontIdConsumer {
   public:
    explicit Classifier(FontReporter& reporter) : reporter_(reporter) {}
    bool Take(std::uint16_t fontId) override { return reporter_.Classify(fontId); }

   private:
    FontReporter& reporter_;
  };

  bool Classify(std::uint16_t fontId);
  // Adds one entry to the font line and writes the line when it is full.
  bool AddEntry(std::uint16_t fontId, std::string_view name);
  bool WriteLine(std::string_view text);

  Platform& platform_;
  Console& console_;
  const FontBufferTable& fontBuffer_;
  const FontDatabaseTable& fontDatabase_;
  BlockWindow window_;
  // The first entry of each identifier in the two tables, -1 for none,
  // indexed once per run so that a lookup costs the same for any table size.
  std::vector<std::int32_t> firstInstalled_;
  std::vector<std::int32_t> firstKnown_;

  // The document being reported.
  const ReportSettings* settings_ = nullptr;
  LineCount* counter_ = nullptr;
  // Every identifier classified for this document: a later occurrence of
  // one changes nothing, whatever its kind.
  std::uint64_t seen_[65536 / 64];
  bool found_ = false;
  bool stopped_ = false;
  int listed_ = 0;
  FixedText<80> line_;
  int entries_ = 0;
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_REPORT_H_
