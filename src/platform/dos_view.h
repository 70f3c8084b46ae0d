// DosView shows the host file system the way DOS showed a disk, so that the
// program's DOS paths, 8.3 names and directory order keep their meaning:
// the host root is drive C:, "\" and "/" both separate components, names are
// matched without regard to the case of ASCII letters, and host names that
// are no valid 8.3 names appear under stable aliases ("BASENA~1.EXT") that
// are accepted back wherever a path is searched or opened.
#ifndef VELOR_PLATFORM_DOS_VIEW_H_
#define VELOR_PLATFORM_DOS_VIEW_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velor {

class DosView {
 public:
  // `hostWorkingDirectory` is the absolute host path of the current directory.
  explicit DosView(std::string hostWorkingDirectory);

  // Maps a DOS path onto a host path. Every directory component must exist;
  // the last component is the host entry it names, or, when no entry has
  // that name, the name as given (so that a file can be created under it).
  // Returns 0, or kStatusNotFound for another drive or a missing directory.
  int Resolve(std::string_view dosPath, std::string& hostPath);

  // Directory search: the last component of `pattern` is the DOS name
  // pattern, the rest the directory. Returns 0 with an entry, or
  // kStatusNotFound when there is none (further).
  int FindFirst(std::string_view pattern, FindRecord& record);
  int FindNext(FindRecord& record);

  // "C:" and the current directory in the DOS view, without leading "\".
  void GetCurrentDirectory(std::string& drive, std::string& directory);

  // The DOS view path ("C:\...") of an absolute host path.
  std::string DosPathOf(const std::string& hostPath);

 private:
  std::string cwd_;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_DOS_VIEW_H_
