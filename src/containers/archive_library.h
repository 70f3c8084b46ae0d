// libarchive, loaded by the program the first time a run opens something
// that may be an archive: a run over host directories alone never maps it
// and the libraries it needs (on Debian those of XML, ICU, compression and
// cryptography, about 3.5 MiB of a run's memory). A system without
// libarchive reads no archives; disk images need none of it.
#ifndef VELOR_CONTAINERS_ARCHIVE_LIBRARY_H_
#define VELOR_CONTAINERS_ARCHIVE_LIBRARY_H_

#include "archive/archive_api.h"
#include "platform/shared_library.h"

namespace velor {

class ArchiveLibrary {
 public:
  // The library by the loader's name for it, the one the build found
  // unless told otherwise.
  explicit ArchiveLibrary(const char* name = VELOR_ARCHIVE_LIBRARY) : name_(name) {}

  // The library's functions, loaded on the first call; nullptr when the
  // library cannot be loaded or lacks one of them (asked only once).
  const ArchiveApi* Api();

 private:
  const char* name_;
  bool tried_ = false;
  bool loaded_ = false;
  SharedLibrary library_;
  ArchiveApi api_;
};

}  // namespace velor

#endif  // VELOR_CONTAINERS_ARCHIVE_LIBRARY_H_
