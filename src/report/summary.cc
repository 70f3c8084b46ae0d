/*
 * Keeps running tallies of the documents handed to Add and turns them into text on request. Add
 * counts, per font identifier, the documents that use a font which is not installed, and merges
 * the replacements made in copies. Rows sorts those counts, and WriteText prints them followed by
 * the line from Totals. RepairLine and LeftOutLine read tallies of their own, so they do not
 * depend on the table. The text methods change nothing here, so they can run repeatedly, but they
 * cover only what was added before the call.
 */
#include "report/summary.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "base/messages.h"
#include "report/font_repair.h"

namespace velor {

// The catalog is held by reference and asked again in Add, Rows and WriteText, so it must outlive
// the summary.
Summary::Summary(const FontCatalog& catalog) : catalog_(catalog) {}

void Summary::Add(const DocumentResult& result) {
  ++documents_;
  bool missing = false;
  bool losesFace = false;
  // A document lists each font once, so every count is of documents.
  for (const DocumentFont& font : result.fonts) {
    if (font.fontClass == FontClass::kInstalled) continue;
    missing = true;
    DrawnFont drawn;
    // A font for which the catalog finds nothing to draw counts as a lost face too, and `drawn` is
    // read only when the lookup succeeded. One such font settles the matter, so later fonts skip
    // the lookup.
    if (!losesFace && !(catalog_.DrawnAs(font.id, drawn) && drawn.sameFace)) losesFace = true;
    // The counts are made when the first font is missing, not before.
    if (counts_.empty()) counts_.assign(65536, 0);
    // The identifier is listed only when its count leaves zero, so `ids_` holds no duplicates and
    // each entry has a count of at least 1.
    if (counts_[font.id]++ == 0) ids_.push_back(font.id);
  }
  if (missing) ++documentsMissing_;
  if (losesFace) ++documentsLosingFace_;
  const DocumentRepair& repair = result.repair;
  // Returning before the flag is set keeps repairAsked() false for a run in which no document
  // asked for a copy.
  if (repair.outcome == CopyOutcome::kNotAsked) return;
  repairAsked_ = true;
  switch (repair.outcome) {
    case CopyOutcome::kCopied:
    case CopyOutcome::kDryRun:
      ++copies_;
      break;
    case CopyOutcome::kRefused:
    case CopyOutcome::kExists:
    case CopyOutcome::kFailed:
      // Leaves before the loop below, so replacements of a copy that was not written stay out of
      // the totals.
      ++refusedCopies_;
      return;
    case CopyOutcome::kNotAsked:
    case CopyOutcome::kUnchanged:
      return;
  }
  for (const Replacement& replacement : repair.replaced) {
    // Rows are merged by the pair of fonts. Two copies that replace 1000 by 5000 with places
    // {3,0,1,0} and {2,0,0,0} give one row with 2 documents and places {5,0,1,0}.
    auto row =
        std::find_if(replacements_.begin(), replacements_.end(), [&](const ReplacementRow& r) {
          return r.from == replacement.from && r.to == replacement.to;
        });
    if (row == replacements_.end()) {
      replacements_.push_back({replacement.from, replacement.to, 0, {}});
      // The append can move the vector's storage, so the iterator is taken anew.
      row = replacements_.end() - 1;
    }
    ++row->documents;
    for (std::size_t kind = 0; kind < row->places.size(); ++kind) {
      row->places[kind] += replacement.places[kind];
    }
  }
}

std::string Summary::RepairLine(Language language) const {
  std::string line(CopiesWord(language));
  line += std::to_string(copies_);
  line += NotCopiedWord(language);
  line += std::to_string(refusedCopies_);
  bool first = true;
  for (const ReplacementRow& row : replacements_) {
    // The first replacement is set off from the copy counts by a semicolon, the later ones from
    // each other by commas.
    line += first ? "; " : ", ";
    first = false;
    line += FormatReplacement(
        row.from, row.to, row.places[0] + row.places[1] + row.places[2] + row.places[3], language);
  }
  return line;
}

std::vector<Summary::Row> Summary::Rows() const {
  std::vector<Row> rows;
  rows.reserve(ids_.size());
  for (std::uint16_t id : ids_) {
    DrawnFont drawn;
    const bool sameFace = catalog_.DrawnAs(id, drawn) && drawn.sameFace;
    rows.push_back({id, catalog_.Classify(id), counts_[id], sameFace});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Identifiers are unique, so ties are fully resolved and the order does not depend on the
    // order of adding. Counts of 3 for 5000, 7 for 2003 and 3 for 1000 give 2003, 1000, 5000.
    return a.documents != b.documents ? a.documents > b.documents : a.id < b.id;
  });
  return rows;
}

bool Summary::WriteText(Console& console, LineCount& counter, bool paging,
                        Language language) const {
  // The lines show font names from files: a TAB in one shows, as any
  // other control byte does.
  const auto emit = [&](std::string_view text) {
    // A false result means the run is to stop, so every caller below returns at once without
    // writing more.
    return EmitLine(console, Channel::kConsole, counter, paging, language, text, TextSet::kCp437);
  };
  const std::vector<Row> rows = Rows();
  if (!emit("")) return false;
  if (rows.empty()) {
    return emit(Pick(language, "Every font used is installed.",
                     "Alle benutzten Fonts sind installiert.")) &&
           emit(Totals(language));
  }
  std::string line;
  char number[32];
  // Those drawn in their own face first, then those that lose their face;
  // each kind keeps the order of the rows.
  for (const bool sameFace : {true, false}) {
    bool headed = false;
    for (const Row& row : rows) {
      if (row.sameFace != sameFace) continue;
      // The heading waits for the first row of its kind, so a kind without rows prints none.
      if (!headed) {
        headed = true;
        const std::string_view heading =
            sameFace ? Pick(language, "Fonts that are not installed, drawn in their own face:",
                            "Nicht installierte Fonts, im eigenen Schriftbild gezeichnet:")
                     : Pick(language, "Fonts that are not installed, drawn in another face:",
                            "Nicht installierte Fonts, in anderem Schriftbild gezeichnet:");
        if (!emit(heading)) return false;
      }
      std::snprintf(number, sizeof number, "  %04X ", row.id);
      line.assign(number);
      line.append(catalog_.ReportName(row.id, row.fontClass, language));
      if (row.fontClass != FontClass::kDatabase) line.push_back(' ');
      std::snprintf(number, sizeof number, " %6u ", static_cast<unsigned>(row.documents));
      line.append(number);
      // Singular and plural are padded to equal width within a language, so the column after them
      // lines up.
      line.append(row.documents == 1 ? Pick(language, "document ", "Dokument  ")
                                     : Pick(language, "documents", "Dokumente "));
      DrawnFont drawn;
      if (catalog_.DrawnAs(row.id, drawn)) {
        std::snprintf(number, sizeof number, "%04X ", drawn.id);
        line.append(Pick(language, "  drawn as ", "  gezeichnet als "));
        line.append(number);
        line.append(drawn.name);
      }
      // Trimming drops the padding left at the end when nothing is drawn instead.
      if (!emit(TrimRight(line))) return false;
    }
  }
  return emit(Totals(language));
}

std::string Summary::Totals(Language language) const {
  const std::size_t fonts = ids_.size();
  std::string line = std::to_string(documents_);
  line += documents_ == 1 ? Pick(language, " document reported, ", " Dokument berichtet, ")
                          : Pick(language, " documents reported, ", " Dokumente berichtet, ");
  line += std::to_string(documentsMissing_);
  line += Pick(language, " of them use fonts that are not installed, ",
               " davon mit nicht installierten Fonts, ");
  line += std::to_string(documentsLosingFace_);
  line += documentsLosingFace_ == 1
              ? Pick(language, " loses a face; ", " verliert ein Schriftbild; ")
              : Pick(language, " lose a face; ", " verlieren ein Schriftbild; ");
  line += std::to_string(fonts);
  line += fonts == 1
              ? Pick(language, " font is not installed.", " Font ist nicht installiert.")
              : Pick(language, " fonts are not installed.", " Fonts sind nicht installiert.");
  return line;
}

std::string_view LeftOutReasonName(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::kUnreadableFile:
      return "unreadable_file";
    case LeftOutReason::kUnreadableDirectory:
      return "unreadable_directory";
    case LeftOutReason::kNotFound:
      return "not_found";
    case LeftOutReason::kBadStartDirectory:
      return "bad_start_directory";
    case LeftOutReason::kStructureNotRead:
      return "structure_not_read";
    case LeftOutReason::kCopyRefused:
      return "copy_refused";
    case LeftOutReason::kCopyExists:
      return "copy_exists";
    case LeftOutReason::kCopyFailed:
      return "copy_failed";
  }
  // Reached only by a value outside the enumerators. Without a default case, a compiler can warn
  // when a new reason lacks its word.
  return "unreadable_file";
}

void Summary::LeaveOut(std::string path, LeftOutReason reason, int status) {
  // The count is kept apart from the list because CountLeftOut raises it without a path. Two calls
  // here and CountLeftOut(3) give a count of 5 with two paths.
  leftOut_.push_back({std::move(path), reason, status});
  ++leftOutCount_;
}

std::string Summary::LeftOutLine(Language language) const {
  if (leftOutCount_ == 0) return std::string();
  std::string line = std::to_string(leftOutCount_);
  line +=
      leftOutCount_ == 1
          ? Pick(language, " file or directory left out: ", " Datei oder Verzeichnis ausgelassen: ")
          : Pick(language,
                 " files or directories left out: ", " Dateien oder Verzeichnisse ausgelassen: ");
  line += Pick(language, "not readable or not found (see the notes).",
               "nicht lesbar oder nicht gefunden (siehe die Hinweise).");
  return line;
}

}  // namespace velor
