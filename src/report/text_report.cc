/*
 * Turns one document's result into console lines that pass through the pager. After the heading,
 * fonts gather in one shared line buffer that is written when its third place fills; the end step
 * then writes a partly filled buffer, a closing message and the outcome of a copy. A refused or
 * failed write sets a stop flag, and the end step then writes nothing more. The heading step must
 * come first for each document, since it resets the buffer, the counts and that flag.
 */
#include "report/text_report.h"

#include "base/messages.h"
#include "docscan/document.h"
#include "report/font_repair.h"

namespace velor {

namespace {

constexpr int kEntriesPerLine = 3;
constexpr std::size_t kFirstColumn = 4;
constexpr std::size_t kColumnStep = 24;
// A font line is shown as its first 72 characters.
constexpr std::size_t kLineWidth = 72;

}  // namespace

// The counter is dereferenced here, so Start must have been called before the first line.
bool TextReport::WriteLine(std::string_view text, TextSet set) {
  if (EmitLine(console_, Channel::kConsole, *counter_, settings_.paging, settings_.language, text,
               set)) {
    return true;
  }
  stopped_ = true;
  return false;
}

bool TextReport::Begin(const DocumentResult& result) {
  line_.Clear();
  entries_ = 0;
  listed_ = 0;
  stopped_ = false;
  if (settings_.hostPaths) {
    pathLine_.assign(result.hostPath);
  } else {
    // The directory as walked and the 12-character name field.
    pathLine_.assign(result.dosPath, 0,
                     result.dosPath.size() - result.displayName.Trimmed().size());
    // The path must end in the trimmed name: for "DOC.000" 7 characters are cut off, and the name
    // comes back with five blanks behind it.
    pathLine_.append(result.displayName.Full());
  }
  // The path line is in the host's names or the DOS view's; the document
  // line holds the long name and the creator in the GeoWorks character set.
  if (!WriteLine("", TextSet::kOwn) ||
      !WriteLine(pathLine_, settings_.hostPaths ? TextSet::kHost : TextSet::kOwn) ||
      !WriteLine(result.header.documentLine.Trimmed(), TextSet::kGeos)) {
    return false;
  }
  return result.header.kind != kKindV1NotUpdated ||
         WriteLine(NotCompletelyUpdated(settings_.language), TextSet::kOwn);
}

bool TextReport::Found(const DocumentResult& /*result*/, const DocumentFont& font) {
  // A hidden installed font is not counted in listed_, which lets End tell "only known fonts" from
  // "no fonts".
  if (font.fontClass == FontClass::kInstalled && !settings_.knownFonts) return true;
  ++listed_;
  if (entries_ == 0) line_.Clear();
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Places 0, 1 and 2 start at columns 4, 28 and 52, counted from 1. A name starts five columns
  // after its place, so in the third place it starts at 57 and 16 characters fit before the cut at
  // 72.
  std::size_t column = kFirstColumn + kColumnStep * static_cast<std::size_t>(entries_);
  for (int shift = 12; shift >= 0; shift -= 4)
    line_.SetAt(column++, kHex[(font.id >> shift) & 0xF]);
  line_.SetAt(column++, ' ');
  for (char c : catalog_.ReportName(font.id, font.fontClass, settings_.language)) {
    line_.SetAt(column++, c);
  }
  if (++entries_ < kEntriesPerLine) return true;
  // Reset before the write, so that End does not write the full line again.
  entries_ = 0;
  return WriteLine(line_.Full().substr(0, kLineWidth), TextSet::kCp437);
}

ReportResult TextReport::End(const DocumentResult& result) {
  if (stopped_ || result.stopped) return ReportResult::kStopped;
  if (result.readStatus != kStatusOk) {
    // The lines completed before the failure are out; the open one is lost
    // with the run.
    console_.WriteFree(Channel::kConsoleDevice, {"  IND was", result.readStatus, " !!!"});
    console_.WriteAbort();
    return ReportResult::kAborted;
  }
  // An empty font list means "no fonts" only if the fonts were read; without this return an unread
  // document would get that message.
  if (!result.fontsRead) return ReportResult::kDone;
  if (entries_ > 0 && !WriteLine(line_.Full().substr(0, kLineWidth), TextSet::kCp437)) {
    return ReportResult::kStopped;
  }
  // Stays empty when at least one font was listed, and then no closing line is written.
  std::string_view closing;
  if (result.fonts.empty()) {
    closing = NoFontsFound(settings_.language);
  } else if (listed_ == 0) {
    closing = OnlyKnownFonts(settings_.language);
  }
  if (!closing.empty() && !WriteLine(TrimRight(closing), TextSet::kOwn)) {
    return ReportResult::kStopped;
  }
  // The copy with its replacements (--replace-fonts).
  const DocumentRepair& repair = result.repair;
  if (repair.outcome == CopyOutcome::kCopied || repair.outcome == CopyOutcome::kDryRun) {
    std::string line(repair.outcome == CopyOutcome::kDryRun ? DryCopyLineLead(settings_.language)
                                                            : CopyLineLead(settings_.language));
    if (repair.replaced.empty()) line += UnchangedWord(settings_.language);
    for (std::size_t i = 0; i < repair.replaced.size(); ++i) {
      if (i > 0) line += ", ";
      const Replacement& r = repair.replaced[i];
      line += FormatReplacement(r.from, r.to, r.Total(), settings_.language);
    }
    if (!WriteLine(line, TextSet::kOwn)) return ReportResult::kStopped;
    if (repair.defaultAttrObjects > 0) {
      line.assign("  ");
      line += std::to_string(repair.defaultAttrObjects);
      line += DefaultAttrObjectsNote(settings_.language);
      if (!WriteLine(line, TextSet::kOwn)) return ReportResult::kStopped;
    }
  }
  return ReportResult::kDone;
}

ReportResult TextReport::Write(const DocumentResult& result) {
  if (!Begin(result)) return ReportResult::kStopped;
  for (const DocumentFont& font : result.fonts) {
    if (!Found(result, font)) return ReportResult::kStopped;
  }
  return End(result);
}

}  // namespace velor
