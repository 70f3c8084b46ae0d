#include "driver/spec_walk.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "report/font_repair.h"
#include "search/selection.h"
#include "search/subdirectories.h"

namespace velor {

namespace {

// Completes the start directory and the pattern with the current drive and
// directory, and takes a pattern that names a subdirectory as that
// directory. The result always ends in "\".
std::string ResolveStartDirectory(Platform& platform, const FileSpec& options,
                                  FixedText<12>& pattern) {
  FixedText<2> drive;
  PathText current;
  GetCurrentDirectory(platform, drive, current);

  std::string start;
  if (!options.directoryGiven) {
    start = std::string(drive.Trimmed()) + "\\" + std::string(current.Trimmed());
    if (start.back() != '\\') start += '\\';
  } else if (!options.dosDirectory.empty()) {
    // The directory as the DOS view shows it, however it was typed.
    start = options.dosDirectory;
  } else {
    start = std::string(options.directory.Trimmed());
  }
  pattern = options.fileNameGiven ? options.pattern : FixedText<12>("*.*");

  if (start.size() < 2 || start[1] != ':') {
    if (!start.empty() && start[0] == '\\') {
      start = std::string(drive.Trimmed()) + start;
    } else {
      std::string prefix = std::string(drive.Trimmed()) + "\\" + std::string(current.Trimmed());
      if (prefix.back() != '\\') prefix += '\\';
      start = prefix + start;
    }
  }

  // The pattern may be the name of a subdirectory of the start directory.
  const std::string searchSpec = start + "*.*";
  bool first = true;
  bool atEnd = false;
  DirEntry entry;
  bool found = false;
  for (;;) {
    FindDirEntry(platform, searchSpec, first, atEnd, entry);
    if (atEnd) break;
    if (!found && entry.isDirectory == 1 && entry.name.Full() == pattern.Full()) {
      found = true;
      start += std::string(entry.name.Trimmed()) + "\\";
      pattern.Set("*.*");
    }
  }
  return start;
}

// `directory` (ending in "\") without its final "\"; a root keeps it.
std::string_view WithoutFinalBackslash(std::string_view directory) {
  if (directory.size() > 3 && directory.back() == '\\') directory.remove_suffix(1);
  return directory;
}

}  // namespace

SpecWalk::SpecWalk(Platform& platform, Console& console, const RunOptions& options,
                   Language language, WorkTables& tables, const DateKeys& keys, RunOutputs outputs)
    : platform_(platform),
      console_(console),
      options_(options),
      language_(language),
      tables_(tables),
      keys_(keys),
      outputs_(outputs),
      readerSettings_{language, options.tokenFilter,
                      options.longOptions.json || options.longOptions.hostPaths,
                      !options.longOptions.patternScan},
      reportSettings_{options.paging, options.knownFonts, language, options.longOptions.hostPaths},
      countFonts_(options.longOptions.summary || options.longOptions.missingStatus ||
                  options.longOptions.missingStatusAny || outputs.copies != nullptr) {}

bool SpecWalk::CopiesApart() {
  if (outputs_.copies == nullptr) return true;
  const std::string& directory = outputs_.copies->directory();
  DirIdentity copies;
  if (platform_.HostDirectoryIdentity(directory, copies) != kStatusOk) return true;
  const std::vector<FileSpec> specs =
      options_.fileSpecs.empty() ? std::vector<FileSpec>(1) : options_.fileSpecs;
  for (const FileSpec& spec : specs) {
    FixedText<12> pattern;
    const std::string start = ResolveStartDirectory(platform_, spec, pattern);
    DirIdentity identity;
    if (platform_.DirectoryIdentity(start, identity) == kStatusOk && identity == copies) {
      console_.WriteFree(Channel::kConsoleDevice,
                         {std::string(RepairDirectorySearched(language_)) + directory});
      return false;
    }
  }
  return true;
}

void SpecWalk::LeaveOutCopies() {
  if (outputs_.copies == nullptr) return;
  DirIdentity copies;
  if (platform_.HostDirectoryIdentity(outputs_.copies->directory(), copies) != kStatusOk) {
    return;
  }
  DirList& list = tables_.dirList;
  // The collection lists every directory below one after it, each path
  // beginning with that of the directory above.
  std::string inside;
  int kept = 0;
  for (int i = 0; i < list.count; ++i) {
    const std::string path(list.Path(i));
    if (!inside.empty() && path.size() > inside.size() && path.starts_with(inside) &&
        (inside.back() == '\\' || path[inside.size()] == '\\')) {
      continue;
    }
    DirIdentity identity;
    if (platform_.DirectoryIdentity(path, identity) == kStatusOk && identity == copies) {
      inside = path;
      continue;
    }
    list.entries[kept++] = list.entries[i];
  }
  list.count = kept;
}

void SpecWalk::CopyDocument(std::string_view directory, DocumentResult& result) {
  std::string relative;
  if (directory.size() >= start_.size() && directory.starts_with(start_)) {
    relative.assign(directory.substr(start_.size()));
  }
  relative.append(result.displayName.Trimmed());
  outputs_.copies->Copy(result, relative);
}

bool SpecWalk::NoteCopy(const DocumentResult& result) {
  const DocumentRepair& repair = result.repair;
  switch (repair.outcome) {
    case CopyOutcome::kRefused:
      notice_.assign(NotCopiedLead(language_));
      notice_.append(result.dosPath);
      notice_.append(RefusalText(repair, language_));
      return NoteLeftOut(notice_, TextSet::kOwn, HostPathOf(result.dosPath),
                         LeftOutReason::kCopyRefused);
    case CopyOutcome::kExists:
      notice_.assign(CopyExists(language_));
      notice_.append(repair.copyPath);
      return NoteLeftOut(notice_, TextSet::kHost, repair.copyPath, LeftOutReason::kCopyExists);
    case CopyOutcome::kFailed: {
      notice_.assign(CopyFailed(language_));
      notice_.append(repair.copyPath);
      const std::string why = platform_.StatusText(repair.status);
      if (!why.empty()) notice_.append(" (" + why + ")");
      return NoteLeftOut(notice_, TextSet::kHost, repair.copyPath, LeftOutReason::kCopyFailed);
    }
    default:
      return true;
  }
}

std::string SpecWalk::HostPathOf(std::string_view dosPath) const {
  std::string host;
  if (platform_.HostPath(dosPath, host) != kStatusOk) host.assign(dosPath);
  return host;
}

bool SpecWalk::NoteLeftOut(const std::string& notice, TextSet set, std::string hostPath,
                           LeftOutReason reason, int status) {
  // On a shared screen the note is a line of the page.
  if (!EmitNote(console_, counter_, options_.paging, language_, notice, set)) return false;
  ++leftOut_;
  outputs_.summary.LeaveOut(std::move(hostPath), reason, status);
  return true;
}

WalkEnd SpecWalk::WalkAll() {
  // Without a specification the run searches the current directory.
  const std::vector<FileSpec> specs =
      options_.fileSpecs.empty() ? std::vector<FileSpec>(1) : options_.fileSpecs;
  if (!CopiesApart()) return WalkEnd::kFailed;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const WalkEnd end = WalkSpec(specs[i], i == 0, specs.size() > 1);
    if (end != WalkEnd::kWalked) return end;
  }
  return started_ ? WalkEnd::kWalked : WalkEnd::kFailed;
}

void SpecWalk::CollectTree(const std::string& start) {
  Summary& summary = outputs_.summary;
  CollectSubdirectories(platform_, console_, options_.pendingLanguage, start, tables_.dirList);
  LeaveOutCopies();
  console_.WriteFree(Channel::kConsoleDevice, {SearchingForFiles(options_.pendingLanguage)});
  counter_ += 2 + tables_.dirList.noticeLines;
  leftOut_ += tables_.dirList.Incomplete();
  const DirList& list = tables_.dirList;
  for (std::size_t i = 0; i < list.unreadablePaths.size(); ++i) {
    summary.LeaveOut(HostPathOf(list.unreadablePaths[i]), LeftOutReason::kUnreadableDirectory,
                     list.unreadableStatuses[i]);
  }
  summary.CountLeftOut(static_cast<std::uint64_t>(tables_.dirList.leftOut) +
                       static_cast<std::uint64_t>(tables_.dirList.tooLong));
}

WalkEnd SpecWalk::WalkSpec(const FileSpec& spec, bool first, bool several) {
  // The start directory and the file pattern.
  FixedText<12> pattern;
  const std::string start = ResolveStartDirectory(platform_, spec, pattern);
  start_ = start;
  if (first) {
    firstPattern_ = pattern;
    if (spec.LongPattern()) firstLongPattern_ = spec.hostPattern;
  }
  RunOptions specOptions = options_;
  // A file named by its host name is that one file, not a pattern for the
  // whole tree.
  specOptions.subdirectories = options_.subdirectories && !spec.singleFile;

  // The subdirectory tree.
  tables_.dirList.count = 0;
  if (specOptions.subdirectories) CollectTree(start);

  // The start directory must be searchable. With one specification the
  // run ends; with several the others are still searched.
  if (CheckDirectory(platform_, console_, language_, start) != 1) {
    if (!several) return WalkEnd::kFailed;
    ++refused_;
    outputs_.summary.LeaveOut(HostPathOf(WithoutFinalBackslash(start)),
                              LeftOutReason::kBadStartDirectory);
    return WalkEnd::kWalked;
  }
  PathText startDirectory(start);

  // The walk: each selected file becomes one document result, handed to
  // the outputs the run asked for.
  if (!started_) {
    outputs_.textReport.Start(reportSettings_, counter_);
    started_ = true;
  }
  FileWalk walk(platform_, startDirectory, pattern, specOptions, keys_, tables_.dirList,
                spec.hostPattern);
  walk.NameUnreadableOn(console_, language_);
  int walkNotices = 0;
  PathText directory;
  DirEntry entry;
  FixedText<12> displayName;
  while (walk.Next(directory, entry, displayName)) {
    counter_ += walk.noticeLines() - walkNotices;
    walkNotices = walk.noticeLines();
    const std::string_view directoryText = directory.Trimmed();
    if (several) {
      // Several specifications may reach the same document: it is
      // reported once, known by its directory's identity and its name.
      DirIdentity identity;
      const bool known = platform_.DirectoryIdentity(directoryText, identity) == kStatusOk;
      const std::string key = known
                                  ? std::string(displayName.Trimmed())
                                  : std::string(directoryText) + std::string(displayName.Trimmed());
      if (!reported_.emplace(identity.device, identity.inode, key).second) continue;
    }
    const WalkEnd end = TakeDocument(directoryText, displayName);
    if (end != WalkEnd::kWalked) return end;
  }
  counter_ += walk.noticeLines() - walkNotices;
  leftOut_ += walk.unreadable();
  for (std::size_t i = 0; i < walk.unreadablePaths().size(); ++i) {
    outputs_.summary.LeaveOut(HostPathOf(walk.unreadablePaths()[i]),
                              LeftOutReason::kUnreadableDirectory, walk.unreadableStatuses()[i]);
  }
  // A name without wildcards that matches nothing is said, as a missing
  // name is by other tools; the run is then incomplete. "." and ".." name
  // directories (at the root, where DOS lists neither, the root itself).
  const std::string_view name = pattern.Trimmed();
  if (walk.nameMatches() == 0 && spec.hostPattern.empty() &&
      name.find_first_of("*?") == std::string_view::npos && name != "." && name != "..") {
    notice_.assign(NotFoundNote(language_));
    notice_.append(start);
    notice_.append(name);
    std::string host = HostPathOf(WithoutFinalBackslash(start));
    if (!host.empty() && host.back() != '/' && host.back() != '\\') {
      host += host.find('/') != std::string::npos ? '/' : '\\';
    }
    host += spec.typedName.empty() ? std::string(name) : spec.typedName;
    if (!NoteLeftOut(notice_, TextSet::kOwn, std::move(host), LeftOutReason::kNotFound)) {
      return WalkEnd::kStopped;
    }
  }
  return WalkEnd::kWalked;
}

WalkEnd SpecWalk::TakeDocument(std::string_view directory, const FixedText<12>& displayName) {
  const LongOptions& longOptions = options_.longOptions;
  DocumentResult& result = result_;
  // The text report follows the reading, so that a long document shows its
  // lines as they are found and a stop at a pause stops the reading.
  DocumentObserver* observer = longOptions.json ? nullptr : &outputs_.textReport;
  const int header =
      outputs_.reader.Read(readerSettings_, directory, displayName, result, observer);
  if (header != 0) {
    if (header == kHeaderOpenFailed || header == kHeaderReadError) {
      // The file may well be a document: the user is told, so that a report
      // without it is not taken for complete.
      std::string path(directory);
      path.append(displayName.Trimmed());
      TextSet set = TextSet::kOwn;
      notice_ = console_.PathNote(FileCannotBeRead(language_), path, set);
      console_.AppendReason(notice_, set, ContainerReason(result.readStatus, language_));
      if (!NoteLeftOut(notice_, set, HostPathOf(path), LeftOutReason::kUnreadableFile,
                       result.readStatus)) {
        return WalkEnd::kStopped;
      }
    }
    return WalkEnd::kWalked;
  }
  platform_.ContainerChain(result.dosPath, result.containers);
  // An entry of a damaged image or archive whose reading stopped: what was
  // found before is reported, the entry is named as unreadable after it,
  // and the run goes on.
  const int containerStatus = result.containers.empty() ? kStatusOk : result.readStatus;
  if (containerStatus != kStatusOk) result.readStatus = kStatusOk;
  const WalkEnd end = ReportDocument(directory, result);
  if (containerStatus != kStatusOk && end == WalkEnd::kWalked) {
    TextSet set = TextSet::kOwn;
    notice_ = console_.PathNote(FileCannotBeRead(language_), result.dosPath, set);
    console_.AppendReason(notice_, set, ContainerReason(containerStatus, language_));
    if (!NoteLeftOut(notice_, set, HostPathOf(result.dosPath), LeftOutReason::kUnreadableFile,
                     containerStatus)) {
      return WalkEnd::kStopped;
    }
  }
  return end;
}

WalkEnd SpecWalk::ReportDocument(std::string_view directory, DocumentResult& result) {
  const LongOptions& longOptions = options_.longOptions;
  ++selected_;
  Summary& summary = outputs_.summary;
  if (result.structureLeftOut) {
    // The document is reported with the fonts of its scan; the note tells
    // that its structure was not read.
    notice_.assign(StructureNotReadNote(language_));
    notice_.append(result.dosPath);
    if (!NoteLeftOut(notice_, TextSet::kOwn, HostPathOf(result.dosPath),
                     LeftOutReason::kStructureNotRead)) {
      return WalkEnd::kStopped;
    }
  }
  if (outputs_.copies != nullptr && result.readStatus == kStatusOk && result.fontsRead &&
      !result.stopped) {
    CopyDocument(directory, result);
  }
  if (longOptions.json) {
    if (result.readStatus != kStatusOk) {
      // The run ends at a document that cannot be read to its end; the
      // failure goes to the console device, standard output stays JSON.
      console_.WriteFree(Channel::kConsoleDevice, {"  IND was", result.readStatus, " !!!"});
      return WalkEnd::kFailed;
    }
    summary.Add(result);
    outputs_.json.WriteDocument(result);
    if (!NoteCopy(result)) return WalkEnd::kStopped;
    return console_.failed() ? WalkEnd::kFailed : WalkEnd::kWalked;
  }
  switch (outputs_.textReport.End(result)) {
    case ReportResult::kDone:
      break;
    case ReportResult::kStopped:
      return WalkEnd::kStopped;
    case ReportResult::kAborted:
      return WalkEnd::kFailed;
  }
  if (countFonts_) summary.Add(result);
  if (!NoteCopy(result)) return WalkEnd::kStopped;
  return console_.failed() ? WalkEnd::kFailed : WalkEnd::kWalked;
}

}  // namespace velor
