/*
 * Turns the font identifiers of one document into report lines. The scan started by Report passes
 * identifiers through Classifier to Classify, which drops repeats and looks up a name, and
 * AddEntry sets the name into the line being filled. WriteLine sends the report's lines to the
 * pager and records a refusal in stopped_, while its false travels back towards the scan. The
 * private methods use the settings and line counter that Report stores at its start, so they work
 * only during a Report call.
 */
#include "docscan/report.h"

#include <cstring>

#include "docscan/document.h"
#include "common/messages.h"

namespace velor {

namespace {

// Entries start at columns 4, 28 and 52. Four digits and a space come before each name, so the
// third name starts at column 57 and shows at most 15 characters.
constexpr int kEntriesPerLine = 3;
constexpr std::size_t kFirstColumn = 4;
constexpr std::size_t kColumnStep = 24;
// A font line is shown as its first 72 characters.
constexpr std::size_t kLineWidth = 72;

// The index of the first entry of every identifier in `table`, -1 for
// identifiers the table does not hold.
template <typename Table>
std::vector<std::int32_t> FirstEntries(const Table& table) {
  std::vector<std::int32_t> first(65536, -1);
  // Going backwards lets the lowest index win: for an identifier at entries 2 and 5, the 5 is
  // overwritten by 2.
  for (int i = table.count - 1; i >= 0; --i) first[table.ids[i]] = i;
  return first;
}

}  // namespace

FontReporter::FontReporter(Platform& platform, Console& console, const FontBufferTable& fontBuffer,
                           const FontDatabaseTable& fontDatabase)
    : platform_(platform),
      console_(console),
      fontBuffer_(fontBuffer),
      fontDatabase_(fontDatabase),
      window_(platform),
      firstInstalled_(FirstEntries(fontBuffer)),
      firstKnown_(FirstEntries(fontDatabase)) {
  std::memset(seen_, 0, sizeof seen_);
}

ReportResult FontReporter::Report(const ReportSettings& settings, LineCount& counter,
                                  std::string_view directory, const FixedText<12>& displayName,
                                  int kind) {
  settings_ = &settings;
  counter_ = &counter;
  // Bits left from the document before would make Classify pass over fonts that both documents
  // use.
  std::memset(seen_, 0, sizeof seen_);
  found_ = false;
  stopped_ = false;
  listed_ = 0;
  line_.Clear();
  entries_ = 0;

  if (kind == kKindV1NotUpdated) {
    return WriteLine(NotCompletelyUpdated(settings.language)) ? ReportResult::kDone
                                                              : ReportResult::kStopped;
  }

  Classifier classifier(*this);
  const int status = ScanFontIds(platform_, directory, displayName, kind, classifier, window_);
  // This has to come before the status check: a stop must not be reported as a read failure,
  // whatever status the scan then returns.
  if (stopped_) return ReportResult::kStopped;
  if (status != kStatusOk) {
    console_.WriteFree(Channel::kConsoleDevice, {"  IND was", status, " !!!"});
    console_.WriteAbort();
    return ReportResult::kAborted;
  }

  // AddEntry writes full lines only: of four fonts, the fourth is still waiting in line_ here.
  if (entries_ > 0 && !WriteLine(line_.Full().substr(0, kLineWidth))) {
    return ReportResult::kStopped;
  }
  std::string_view closing;
  if (!found_) {
    // Fonts found but none listed means that all of them are installed and knownFonts is off.
    closing = NoFontsFound(settings.language);
  } else if (listed_ == 0) {
    closing = OnlyKnownFonts(settings.language);
  }
  if (!closing.empty() && !WriteLine(TrimRight(closing))) return ReportResult::kStopped;
  return ReportResult::kDone;
}

bool FontReporter::Classify(std::uint16_t fontId) {
  found_ = true;
  // Identifier 0x1211 (4625), for example, is bit 17 of word 72.
  std::uint64_t& word = seen_[fontId / 64];
  const std::uint64_t bit = std::uint64_t{1} << (fontId % 64);
  if ((word & bit) != 0) return true;
  word |= bit;

  const std::int32_t installed = firstInstalled_[fontId];
  if (installed >= 0) {
    // The font counts as found but not as listed, which is what selects the closing message in
    // Report.
    if (!settings_->knownFonts) return true;
    return AddEntry(fontId, fontBuffer_.names[installed].Full());
  }
  const std::int32_t known = firstKnown_[fontId];
  if (known >= 0) return AddEntry(fontId, fontDatabase_.names[known].Full());
  return AddEntry(fontId, UnknownFontName(settings_->language));
}

bool FontReporter::AddEntry(std::uint16_t fontId, std::string_view name) {
  ++listed_;
  if (entries_ == 0) line_.Clear();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t column = kFirstColumn + kColumnStep * static_cast<std::size_t>(entries_);
  for (int shift = 12; shift >= 0; shift -= 4) line_.SetAt(column++, kHex[(fontId >> shift) & 0xF]);
  line_.SetAt(column++, ' ');
  for (char c : name) line_.SetAt(column++, c);
  if (++entries_ < kEntriesPerLine) return true;
  // Reset before the write, so that Report does not take a line already written for a partly
  // filled one.
  entries_ = 0;
  return WriteLine(line_.Full().substr(0, kLineWidth));
}

bool FontReporter::WriteLine(std::string_view text) {
  if (EmitLine(console_, Channel::kConsole, *counter_, settings_->paging, settings_->language,
               text)) {
    return true;
  }
  stopped_ = true;
  return false;
}

}  // namespace velor
