// SpecWalk is the walk over a run's file specifications: for each one it
// resolves the start directory and the pattern, collects the /S tree,
// checks the start directory and walks the selected files, reads each
// document once and hands its result to the outputs the run asked for. A
// document two specifications reach is reported once. What the walk left
// out (files and directories that could not be read, names that name
// nothing, refused start directories) is counted and handed to the summary,
// so that the run's end can tell it.
#ifndef VELOR_DRIVER_SPEC_WALK_H_
#define VELOR_DRIVER_SPEC_WALK_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "base/fixed_text.h"
#include "base/language.h"
#include "cmdline/date_time.h"
#include "cmdline/options.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/document_reader.h"
#include "docscan/document_result.h"
#include "driver/work_tables.h"
#include "platform/platform.h"
#include "report/font_copies.h"
#include "report/json_output.h"
#include "report/summary.h"
#include "report/text_report.h"
#include "search/dir_entry.h"

namespace velor {

// The outputs a run hands its document results to, and the reader that
// makes them.
struct RunOutputs {
  DocumentReader& reader;
  TextReport& textReport;
  JsonOutput& json;
  Summary& summary;
  // The copies with fonts replaced (--replace-fonts); nullptr: none.
  FontCopies* copies = nullptr;
};

// How a walk ended: every specification was walked, the user stopped at a
// pause (or the reader of the report went away), or the run failed.
enum class WalkEnd { kWalked, kStopped, kFailed };

class SpecWalk {
 public:
  // Everything given must outlive the walk.
  SpecWalk(Platform& platform, Console& console, const RunOptions& options, Language language,
           WorkTables& tables, const DateKeys& keys, RunOutputs outputs);

  // Walks every specification of the run in turn.
  WalkEnd WalkAll();

  // The screen lines written so far, for the paging of what follows.
  LineCount& counter() { return counter_; }
  // Whether the report was started (some start directory was searchable).
  bool started() const { return started_; }
  // Documents selected and reported.
  std::int32_t selected() const { return selected_; }
  // Files, directories and names the walk left out, and the start
  // directories it refused.
  int leftOut() const { return leftOut_; }
  int refused() const { return refused_; }
  // The first specification's pattern, for the not-found line; its whole
  // host pattern where that is longer than 12 characters.
  const FixedText<12>& firstPattern() const { return firstPattern_; }
  const std::string& firstLongPattern() const { return firstLongPattern_; }

 private:
  // Walks one specification; `first` tells the run's first one.
  WalkEnd WalkSpec(const FileSpec& spec, bool first, bool several);
  // Collects the /S tree below `start` into the run's directory list.
  void CollectTree(const std::string& start);
  // Reads the selected file `displayName` in `directory` and hands the
  // result on.
  WalkEnd TakeDocument(std::string_view directory, const FixedText<12>& displayName);
  // The outputs of a document that was read.
  WalkEnd ReportDocument(std::string_view directory, DocumentResult& result);
  // Says that `path` was left out for `reason` (after a failure of the
  // platform's `status`, where one is known), with the note `notice` on the
  // console device (in the character set `set`).
  bool NoteLeftOut(const std::string& notice, TextSet set, std::string hostPath,
                   LeftOutReason reason, int status = 0);
  // The host's path of what the DOS path `dosPath` names; the DOS path
  // itself where it leads nowhere.
  std::string HostPathOf(std::string_view dosPath) const;
  // False, having said so, when the copies' directory is one of the start
  // directories of the run.
  bool CopiesApart();
  // Takes the copies' directory and everything below it out of the
  // collected tree, so that the walk never enters it.
  void LeaveOutCopies();
  // Writes the copy of the accepted document `result` in `directory`.
  void CopyDocument(std::string_view directory, DocumentResult& result);
  // Names a document that was to be copied and was not. False when the run
  // is to stop.
  bool NoteCopy(const DocumentResult& result);

  Platform& platform_;
  Console& console_;
  const RunOptions& options_;
  Language language_;
  WorkTables& tables_;
  const DateKeys& keys_;
  RunOutputs outputs_;
  ReaderSettings readerSettings_;
  ReportSettings reportSettings_;
  // The answer for the collection is counted only when an output asks for
  // it.
  bool countFonts_;

  LineCount counter_ = 0;
  bool started_ = false;
  std::int32_t selected_ = 0;
  int leftOut_ = 0;
  int refused_ = 0;
  FixedText<12> firstPattern_;
  std::string firstLongPattern_;
  // The documents reported when several specifications are walked: their
  // directory's identity and their name.
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> reported_;
  DocumentResult result_;
  // The start directory of the specification being walked (DOS form).
  std::string start_;
  std::string notice_;
};

}  // namespace velor

#endif  // VELOR_DRIVER_SPEC_WALK_H_
