// The libarchive functions the archive reader calls, as a table of
// pointers: the program loads libarchive only when it first opens an
// archive (src/containers/archive_library.h), so that a run over host
// directories never maps it and the many libraries it needs; the tests,
// fuzz targets and tools that link libarchive fill the table with the
// linked functions (src/archive/linked_archive_api.h).
#ifndef VELOR_ARCHIVE_ARCHIVE_API_H_
#define VELOR_ARCHIVE_ARCHIVE_API_H_

#include <archive.h>
#include <archive_entry.h>

namespace velor {

// Every function of the table, for the code that fills it.
#define VELOR_ARCHIVE_FUNCTIONS(X)              \
  X(archive_entry_filetype)                     \
  X(archive_entry_is_encrypted)                 \
  X(archive_entry_mtime)                        \
  X(archive_entry_mtime_is_set)                 \
  X(archive_entry_pathname)                     \
  X(archive_entry_pathname_utf8)                \
  X(archive_entry_size)                         \
  X(archive_entry_size_is_set)                  \
  X(archive_error_string)                       \
  X(archive_filter_bytes)                       \
  X(archive_filter_count)                       \
  X(archive_format)                             \
  X(archive_read_data)                          \
  X(archive_read_free)                          \
  X(archive_read_new)                           \
  X(archive_read_next_header)                   \
  X(archive_read_open1)                         \
  X(archive_read_set_callback_data)             \
  X(archive_read_set_read_callback)             \
  X(archive_read_set_seek_callback)             \
  X(archive_read_set_skip_callback)             \
  X(archive_read_support_filter_bzip2)          \
  X(archive_read_support_filter_compress)       \
  X(archive_read_support_filter_gzip)           \
  X(archive_read_support_filter_lzma)           \
  X(archive_read_support_filter_xz)             \
  X(archive_read_support_format_7zip)           \
  X(archive_read_support_format_cab)            \
  X(archive_read_support_format_iso9660)        \
  X(archive_read_support_format_lha)            \
  X(archive_read_support_format_tar)            \
  X(archive_read_support_format_zip)            \
  X(archive_read_support_format_zip_streamable) \
  X(archive_set_error)

struct ArchiveApi {
#define VELOR_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
  VELOR_ARCHIVE_FUNCTIONS(VELOR_ARCHIVE_MEMBER)
#undef VELOR_ARCHIVE_MEMBER
};

}  // namespace velor

#endif  // VELOR_ARCHIVE_ARCHIVE_API_H_
