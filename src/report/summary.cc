#include "report/summary.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace velor {

Summary::Summary(const FontCatalog& catalog) : catalog_(catalog) {}

void Summary::Add(const DocumentResult& result) {
  ++documents_;
  bool missing = false;
  // A document lists each font once, so every count is of documents.
  for (const DocumentFont& font : result.fonts) {
    if (font.fontClass == FontClass::kInstalled) continue;
    missing = true;
    // The counts are made when the first font is missing, not before.
    if (counts_.empty()) counts_.assign(65536, 0);
    if (counts_[font.id]++ == 0) ids_.push_back(font.id);
  }
  if (missing) ++documentsMissing_;
}

std::vector<Summary::Row> Summary::Rows() const {
  std::vector<Row> rows;
  rows.reserve(ids_.size());
  for (std::uint16_t id : ids_) rows.push_back({id, catalog_.Classify(id), counts_[id]});
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.documents != b.documents ? a.documents > b.documents : a.id < b.id;
  });
  return rows;
}

bool Summary::WriteText(Console& console, LineCount& counter, bool paging,
                        Language language) const {
  const auto emit = [&](std::string_view text) {
    return EmitLine(console, Channel::kConsole, counter, paging, language, text);
  };
  const std::vector<Row> rows = Rows();
  if (!emit("")) return false;
  if (rows.empty()) {
    return emit(Pick(language, "Every font used is installed.",
                     "Alle benutzten Fonts sind installiert.")) &&
           emit(Totals(language));
  }
  if (!emit(Pick(language, "Fonts that are not installed:", "Nicht installierte Fonts:"))) {
    return false;
  }
  std::string line;
  char number[32];
  for (const Row& row : rows) {
    std::snprintf(number, sizeof number, "  %04X ", row.id);
    line.assign(number);
    line.append(catalog_.ReportName(row.id, row.fontClass, language));
    if (row.fontClass != FontClass::kDatabase) line.push_back(' ');
    std::snprintf(number, sizeof number, " %6u ", static_cast<unsigned>(row.documents));
    line.append(number);
    line.append(row.documents == 1 ? Pick(language, "document ", "Dokument  ")
                                   : Pick(language, "documents", "Dokumente "));
    DrawnFont drawn;
    if (catalog_.DrawnAs(row.id, drawn)) {
      std::snprintf(number, sizeof number, "%04X ", drawn.id);
      line.append(Pick(language, "  drawn as ", "  gezeichnet als "));
      line.append(number);
      line.append(drawn.name);
    }
    if (!emit(TrimRight(line))) return false;
  }
  return emit(Totals(language));
}

std::string Summary::Totals(Language language) const {
  const std::size_t fonts = ids_.size();
  std::string line = std::to_string(documents_);
  line += documents_ == 1 ? Pick(language, " document reported, ", " Dokument berichtet, ")
                          : Pick(language, " documents reported, ", " Dokumente berichtet, ");
  line += std::to_string(documentsMissing_);
  line += Pick(language, " of them use fonts that are not installed; ",
               " davon mit nicht installierten Fonts; ");
  line += std::to_string(fonts);
  line += fonts == 1
              ? Pick(language, " font is not installed.", " Font ist nicht installiert.")
              : Pick(language, " fonts are not installed.", " Fonts sind nicht installiert.");
  return line;
}

}  // namespace velor
