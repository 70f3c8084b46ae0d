// The archive functions of the libarchive a program links, for the tests,
// fuzz targets and tools; the program itself loads libarchive when it
// needs it (src/containers/archive_library.h). Only what links
// libarchive may use this.
#ifndef VELOR_ARCHIVE_LINKED_ARCHIVE_API_H_
#define VELOR_ARCHIVE_LINKED_ARCHIVE_API_H_

#include "archive/archive_api.h"

namespace velor {

const ArchiveApi& LinkedArchiveApi();

}  // namespace velor

#endif  // VELOR_ARCHIVE_LINKED_ARCHIVE_API_H_
