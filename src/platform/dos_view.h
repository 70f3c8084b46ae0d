// DosView shows the host file system the way DOS showed a disk, so that the
// program's DOS paths, 8.3 names and directory order keep their meaning.
// The host root is drive C:, the only drive; "\" and "/" both separate
// components. Components match host names without regard to the case of
// ASCII letters (an exact match wins, then the first in sorted order). A
// host name that is a valid 8.3 name once upper-cased appears as that name;
// every other name appears under an alias such as "LONGFI~1.GEO", unique in
// its directory, the same for the same directory contents, and accepted
// back wherever a path is searched or opened. A directory lists "." and ".."
// (except at the root) and then its entries sorted by DOS name.
//
// Each directory is read and its aliases assigned once; the listing is kept
// until a file in that directory is created or changed through Changed().
// The directory search works on its own reference to a listing, so that
// resolving paths and opening files during a search never disturbs it.
#ifndef VELOR_PLATFORM_DOS_VIEW_H_
#define VELOR_PLATFORM_DOS_VIEW_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace velor {

class DosView {
 public:
  // `hostWorkingDirectory` is the absolute host path of the current directory.
  explicit DosView(std::string hostWorkingDirectory);
  ~DosView();
  DosView(const DosView&) = delete;
  DosView& operator=(const DosView&) = delete;

  // Maps a DOS path onto a host path. Every directory component must exist;
  // the last component is the host entry it names, or, when no entry has
  // that name, the name as given without trailing dots (so that a file can
  // be created under it). A path ending in a separator names the directory
  // itself. Returns 0, or kStatusNotFound for another drive or a missing
  // directory.
  int Resolve(std::string_view dosPath, std::string& hostPath);

  // Directory search: the last component of `pattern` is the DOS name
  // pattern ("*" and "?" as DOS reads them, or one name), the rest the
  // directory. Returns 0 with an entry, or kStatusNotFound when there is
  // none (further). A new FindFirst abandons the search in progress.
  int FindFirst(std::string_view pattern, FindRecord& record);
  int FindNext(FindRecord& record);

  // "C:" and the current directory in the DOS view, without leading "\"
  // (empty at the root).
  void GetCurrentDirectory(std::string& drive, std::string& directory);

  // The DOS view path ("C:\...") of a host path.
  std::string DosPathOf(const std::string& hostPath);

  // The host identity of the directory a DOS path names; 0, or
  // kStatusNotFound when it names no directory.
  int DirectoryIdentity(std::string_view dosPath, DirIdentity& identity);

  // Tells the view that the host file `hostPath` may have been created or
  // changed: its directory is read again when it is next needed.
  void Changed(std::string_view hostPath);

 private:
  struct Entry;
  struct Listing;

  // The listing of a host directory, read on first use; null when the
  // directory cannot be read.
  Listing* ListingOf(const std::string& hostDirectory);
  std::shared_ptr<Listing> SharedListingOf(const std::string& hostDirectory);
  // Resolves everything of `path` before its last component into
  // `hostDirectory`; `last` is the last component.
  int DirectoryOf(std::string_view path, std::string& hostDirectory, std::string_view& last);
  // Appends the host name of the entry `component` names in `hostDirectory`
  // (or `component` itself when none does); false when the directory can be
  // read and holds no such entry.
  bool Descend(std::string& hostPath, std::string_view component, bool mustExist);

  std::string cwd_;
  std::unordered_map<std::string, std::shared_ptr<Listing>> listings_;

  // The directory part of the last path resolved, and its host directory:
  // a walk resolves many names in one directory.
  std::string memoDos_;
  std::string memoHost_;
  bool memoValid_ = false;

  // The search in progress.
  std::shared_ptr<Listing> search_;
  std::size_t searchNext_ = 0;
  std::size_t searchEnd_ = 0;
  bool searchWild_ = false;
  char searchTemplate_[11] = {};
  std::string scratch_;  // host path of the entry being looked at
};

}  // namespace velor

#endif  // VELOR_PLATFORM_DOS_VIEW_H_
