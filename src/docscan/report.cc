#include "docscan/report.h"

namespace velor {

FontReporter::FontReporter(Platform& platform, Console& console,
                           const FontBufferTable& fontBuffer,
                           const FontDatabaseTable& fontDatabase)
    : platform_(platform),
      console_(console),
      fontBuffer_(fontBuffer),
      fontDatabase_(fontDatabase) {}

ReportResult FontReporter::Report(const ReportSettings&, LineCount&,
                                  std::string_view, const FixedText<12>&, int) {
  // The font scan is not built yet; no document reaches it.
  return ReportResult::kDone;
}

}  // namespace velor
