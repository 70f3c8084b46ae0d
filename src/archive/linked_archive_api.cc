/*
 * Collects the addresses of the linked libarchive functions into one table, built once at the
 * first call.
 */
#include "archive/linked_archive_api.h"

namespace velor {

const ArchiveApi& LinkedArchiveApi() {
  static const ArchiveApi api = [] {
    ArchiveApi table;
#define VELOR_ARCHIVE_LINK(name) table.name = &::name;
    VELOR_ARCHIVE_FUNCTIONS(VELOR_ARCHIVE_LINK)
#undef VELOR_ARCHIVE_LINK
    return table;
  }();
  return api;
}

}  // namespace velor
