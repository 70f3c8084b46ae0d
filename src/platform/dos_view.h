// DosView shows the host file system the way DOS showed a disk, so that the
// program's DOS paths, 8.3 names and directory order keep their meaning.
// The host root is drive C:, the only drive; "\" and "/" both separate
// components. Components match host names without regard to the case of
// letters (an exact match wins, then the first in sorted order). A host
// name that is a valid 8.3 name once upper-cased appears as that name; a
// UTF-8 name that code page 437 can spell counts in that spelling, upper-
// cased as DOS does ("\xC3\xBCber.000" is "\x9ABER.000"). Every other name
// appears under an alias such as "LON~K3M9.GEO" made from its own host name
// alone, so that adding or removing other entries never moves it; unique in
// its directory (a clash of two names is resolved in sorted host-name
// order; no DOS name is another entry's exact host name, which a path
// would find first) and accepted back wherever a path is searched or
// opened. A directory lists "." and ".." (except at the root) and then its
// entries, those with DOS names of their own by those names, aliased ones
// by their upper-cased host names (dosnames::OrderName), interleaved. Devices, FIFOs and sockets
// are not listed, and the host's pseudo file systems (proc, sysfs, devtmpfs, ...) show as empty
// directories. A directory that exists but cannot be read makes its search
// fail with a status other than kStatusNotFound.
//
// A directory is read and its aliases assigned when it is first needed.
// When a new search starts, the listings read whole since the last one
// (except those of the directory searched, the directories on the way to
// it and the directory of the wildcard search before) are cut down to
// their subdirectories, so that memory grows with
// the directories a run passes through, not with their files. The names of the entries are
// kept while a bounded room (namesRoom_) lasts, so that a directory whose files are needed again is
// listed again from them once without a read (the walk of a tree its /S collection read); otherwise
// it is read again. Of a directory without subdirectories only those names and its own entry are
// kept (parked_), and once it has been listed again and left, nothing. Subdirectories keep the
// names they were given, so that a path handed out earlier still leads to the same directory. What
// stat told about a bounded number of the regular files cut away is kept, and taken again when the
// read shows the same name for the same file. A listing holds its names in one text and 12 bytes
// an entry besides (Entry), and what stat told only for the entries looked at.
// Changed() drops a listing whole, after a file in that directory was created or changed. The
// directory search works on its own reference to a listing, so that
// resolving paths and opening files during a search never disturbs it.
#ifndef VELOR_PLATFORM_DOS_VIEW_H_
#define VELOR_PLATFORM_DOS_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  // directory, or kStatusTooManyFiles when a directory on the way could
  // not be listed for want of a free descriptor.
  int Resolve(std::string_view dosPath, std::string& hostPath);

  // Directory search: the last component of `pattern` is the DOS name
  // pattern ("*" and "?" as DOS reads them, or one name), the rest the
  // directory. Returns 0 with an entry, or kStatusNotFound when there is
  // none (further), or kStatusTooManyFiles when a directory it needs could
  // not be listed for want of a free descriptor. A new FindFirst abandons
  // the search in progress.
  // Without `details` a regular file (as the directory read tells) is
  // delivered without a stat: date, time and size 0, no read-only bit.
  int FindFirst(std::string_view pattern, FindRecord& record, bool details = true);
  int FindNext(FindRecord& record);

  // "C:" and the current directory in the DOS view, without leading "\"
  // (empty at the root).
  void GetCurrentDirectory(std::string& drive, std::string& directory);

  // The DOS view path ("C:\...") of a host path.
  std::string DosPathOf(const std::string& hostPath);

  // The host identity of the directory a DOS path names; 0, or
  // kStatusNotFound when it names no directory.
  int DirectoryIdentity(std::string_view dosPath, DirIdentity& identity);

  // What the last component of `path` names when it is exactly the host
  // name (case and every byte included) of an entry in the directory the
  // rest of `path` names: 0 and `found` filled, or kStatusNotFound.
  // Devices, FIFOs and sockets are no such entries.
  int FindHostEntry(std::string_view path, HostEntry& found);

  // The path as the DOS view shows it ("C:\GEOWORKS\DOCUMENT"), every
  // component under its DOS name, however `path` spelled it. 0, or
  // kStatusNotFound when a directory on the way is missing.
  int DosForm(std::string_view path, std::string& dosPath);

  // True when a directory listing of this run already found `hostPath` to
  // be a regular file (no device, FIFO, socket or directory), so that an
  // open of it need not look at it first.
  bool KnownRegularFile(const std::string& hostPath) const;

  // How many times a host directory was read so far (opened and listed).
  std::uint64_t DirectoryReads() const { return directoryReads_; }

  // Tells the view that the host file `hostPath` may have been created or
  // changed: its directory is read again when it is next needed.
  void Changed(std::string_view hostPath);

  // The directory of a wildcard search that asks for the entries' details
  // stays open while it is searched, so that its entries are looked at and
  // its files opened by their names alone. When `hostPath` names an entry
  // of that directory: its descriptor, with `nameOffset` the position of
  // the entry's name in `hostPath`. Otherwise -1 (also while a search for
  // names only holds no descriptor). The descriptor belongs to the view.
  int SearchDirectoryOf(const std::string& hostPath, std::size_t& nameOffset) const;

  // Whether `dosPath` names the file the wildcard search in progress
  // delivered last, as the search's own directory (spelled as in its
  // pattern) followed by the entry's DOS name, and a directory listing
  // showed it to be a regular file: then `hostDirectory` is its host path
  // and `hostName` the entry's host name, exactly what resolving `dosPath`
  // would find. Otherwise the path is to be resolved as usual. A walk
  // announcing the file it was just given saves the resolution.
  bool DeliveredFile(std::string_view dosPath, std::string_view& hostDirectory,
                     std::string_view& hostName) const;

 private:
  struct Entry;
  struct Listing;
  struct Parked;

  // The listing of a host directory, read on first use (it may hold only
  // the directories); null when the directory cannot be read. When it is
  // read now and `keptFd` is given, the directory stays open and `keptFd`
  // receives its descriptor.
  std::shared_ptr<Listing> SharedListingOf(const std::string& hostDirectory, int* keptFd = nullptr);
  // Reads a host directory and assigns its aliases; the entries `previous`
  // holds keep their DOS names. Null when the directory cannot be read.
  // `status` tells why: kStatusNotFound for a missing directory, another
  // failure status for one that is there but cannot be read. With
  // `keptFd`, the directory stays open and `keptFd` receives its descriptor.
  std::shared_ptr<Listing> ReadListing(const std::string& hostDirectory, const Listing* previous,
                                       int& status, int* keptFd);
  // Replaces a listing cut down to its directories by the whole directory,
  // read again; null (and the cut listing kept) when it cannot be read.
  // `keptFd` as for SharedListingOf.
  std::shared_ptr<Listing> Refill(const std::shared_ptr<Listing>& listing, int* keptFd = nullptr);
  // Makes `listing` the listing of its directory, in place of the one
  // before.
  void Keep(const std::shared_ptr<Listing>& listing);
  // Keeps what the cut listing `cut` of a directory without subdirectories
  // holds in parked_, in place of the listing; false when it kept no names.
  bool Park(Listing& cut);
  // The listing of a parked directory, made again from its names and kept
  // in place of them; null when it is not parked.
  std::shared_ptr<Listing> Unpark(const std::string& hostDirectory);
  // Closes the directory of the search, if it is open.
  void CloseSearchDirectory();
  // Fills in the ".." entry (index `i`) of the search from the listing of
  // the parent directory; false when that listing does not tell.
  bool LearnParent(std::size_t i);
  // The entry `component` names in `listing`, as Listing::Find, reading a
  // cut listing again (`listing` then changes) unless its directories
  // settle the answer.
  const Entry* Lookup(std::shared_ptr<Listing>& listing, std::string_view component);
  // The entry whose host name is `host`, reading a cut listing again when
  // its directories do not hold it.
  const Entry* LookupHost(std::shared_ptr<Listing>& listing, std::string_view host);
  // Cuts every whole listing read since the last search down to its
  // directories, except `keep` (the one searched now) and the directories
  // on the way to it.
  void TrimListings(const Listing* keep);
  // Resolves everything of `path` before its last component into
  // `hostDirectory`; `last` is the last component.
  int DirectoryOf(std::string_view path, std::string& hostDirectory, std::string_view& last);
  // Appends the host name of the entry `component` names in `hostDirectory`
  // (or `component` itself when none does, or when the directory cannot be
  // read); kStatusNotFound when the directory can be read and holds no such
  // entry, kStatusTooManyFiles when it could not be opened for want of a
  // descriptor.
  int Descend(std::string& hostPath, std::string_view component, bool mustExist);

  std::string cwd_;
  // How many more bytes the names of the files cut away from listings may
  // take (Listing::keptNames), so that a directory the collection of a
  // tree read need not be read again when the walk comes to it, while
  // memory stays bounded; a listing gives its bytes back when it goes, so
  // it is declared before the listings.
  std::size_t namesRoom_ = 2 * 1024 * 1024;
  std::uint64_t directoryReads_ = 0;
  // Why the last directory read failed.
  int readStatus_ = kStatusOk;
  // The listings by host directory; a key is its listing's own
  // hostDirectory (Keep).
  std::unordered_map<std::string_view, std::shared_ptr<Listing>> listings_;
  // Directories without subdirectories whose listings were cut down while
  // their names were kept: listed again from the names when next needed,
  // for a walk of a tree its collection read.
  std::unordered_map<std::string, Parked> parked_;
  // Host directories whose listings were read whole since the last search.
  std::vector<std::string> whole_;
  // The directory of the last wildcard search: its listing stays whole
  // through the next search.
  std::string previousSearch_;
  // That directory, when it was kept whole only for that reason.
  std::string keptForNames_;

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
  bool searchDetails_ = true;  // regular files are looked at as delivered
  // The directory part of the search's pattern as given, and the entry it
  // delivered last (none: searchEnd_).
  std::string searchDos_;
  std::size_t searchDelivered_ = 0;
  char searchTemplate_[11] = {};
  bool searchAll_ = false;  // the template takes every name
  std::string scratch_;     // host path of the entry being looked at
  std::string orderName_;   // the order name of the entry delivered last
  // The directory part of the path KnownRegularFile looks at, kept so that
  // its room serves the next look.
  mutable std::string knownDirectory_;
  // The last modification time packed as a DOS date and time, and what it
  // gave: the files of a directory often share their times, and the
  // conversion to local time is dear.
  struct PackedTime {
    std::int64_t when = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    bool valid = false;
  };
  PackedTime packedTime_;
  // The directory of the wildcard search in progress, open; -1 when none.
  int searchFd_ = -1;
  // How many more regular files cut away from listings may keep what stat
  // told about them (Listing::learntFiles), so that memory stays bounded.
  std::size_t learntRoom_ = 16384;
  // Devices whose file system was found to be no pseudo file system.
  std::vector<std::uint64_t> ordinaryDevices_;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_DOS_VIEW_H_
