// FontCopies is the output that writes the copies of --replace-fonts: for
// each document handed to it, it reads the document whole, plans its repair
// (report/font_repair.h) and writes the copy below the copies' directory
// under the document's relative DOS path, through the platform: into a
// temporary file, made safe to disk, then named, never over an existing
// file. The original is only read. What it did goes into the result's
// `repair`, for the other outputs.
#ifndef VELOR_REPORT_FONT_COPIES_H_
#define VELOR_REPORT_FONT_COPIES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docscan/document_result.h"
#include "docscan/structure_reader.h"
#include "platform/platform.h"
#include "report/font_repair.h"

namespace velor {

struct CopySettings {
  std::string directory;  // host path of the copies' directory
  bool all = false;       // copy documents that need no change too
  bool dryRun = false;    // say what would be written, write nothing
};

class FontCopies {
 public:
  // The temporary file a copy is written into before it takes its name.
  static constexpr std::string_view kTemporaryName = "VELORCPY.$$$";

  // Both must outlive the output.
  FontCopies(Platform& platform, const FontReplacements& replacements, CopySettings settings);

  // Plans and writes the copy of the accepted document `result`, whose DOS
  // path below the start directory is `relative` ("SUB\LETTER.000");
  // fills result.repair.
  void Copy(DocumentResult& result, std::string_view relative);
  // The copies' directory, as the host names it.
  const std::string& directory() const { return settings_.directory; }

 private:
  // Reads the whole file at the DOS path `path` into `bytes`.
  int ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes);
  // Makes the directories of `relative` below the copies' directory.
  int MakeDirectories(std::string_view relative);

  Platform& platform_;
  const FontReplacements& replacements_;
  CopySettings settings_;
  char separator_ = '/';  // between the components of a copy's path
  StructureScratch scratch_;
  RepairPlan plan_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace velor

#endif  // VELOR_REPORT_FONT_COPIES_H_
