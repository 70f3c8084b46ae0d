/*
 * Builds an archive in memory by driving libarchive's writer, whose output arrives through a
 * callback that appends to a string. The writer is configured first, then opened, fed a header and
 * data for each item, and closed. A single success flag runs through these steps, and a failure in
 * a checked step turns the result into an empty string. Without VELOR_HAVE_ARCHIVE the result is
 * always empty.
 */
#include "support/archive_writer.h"

#include <algorithm>

#ifdef VELOR_HAVE_ARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace velor::testing {

#ifdef VELOR_HAVE_ARCHIVE
namespace {
// `data` is the output string handed to archive_write_open. Returning the full size tells
// libarchive that the whole buffer was taken.
la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t size) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
  return static_cast<la_ssize_t>(size);
}
}  // namespace

std::string WriteArchive(const ArchiveFormat& format, const std::vector<ArchiveItem>& items) {
  struct archive* a = archive_write_new();
  std::string out;
  bool ok = archive_write_set_format_by_name(a, format.format.c_str()) == ARCHIVE_OK;
  if (ok && !format.filter.empty()) {
    ok = archive_write_add_filter_by_name(a, format.filter.c_str()) == ARCHIVE_OK;
  }
  if (ok && !format.options.empty()) {
    ok = archive_write_set_options(a, format.options.c_str()) == ARCHIVE_OK;
  }
  if (ok && !format.passphrase.empty()) {
    ok = archive_write_set_passphrase(a, format.passphrase.c_str()) == ARCHIVE_OK;
  }
  // Tar pads its last block to 10 KiB unless told otherwise.
  archive_write_set_bytes_in_last_block(a, 1);
  ok = ok && archive_write_open(a, &out, nullptr, Append, nullptr) == ARCHIVE_OK;
  for (const ArchiveItem& item : items) {
    if (!ok) break;
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, item.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, item.directory ? 0755 : 0644);
    // The size has to be known before the header is written, as formats such as tar store it ahead
    // of the data.
    archive_entry_set_size(entry, item.directory ? 0 : static_cast<la_int64_t>(item.bytes.size()));
    archive_entry_set_mtime(entry, item.mtime, 0);
    ok = archive_write_header(a, entry) == ARCHIVE_OK;
    std::size_t at = 0;
    // Hands over at most 1 MiB a call and advances by what was really taken, so 2.5 MiB needs at
    // least three calls. A return of 0 counts as failure, which also keeps the loop from running
    // forever.
    while (ok && at < item.bytes.size()) {
      const std::size_t piece = std::min<std::size_t>(item.bytes.size() - at, 1 << 20);
      const la_ssize_t wrote = archive_write_data(a, item.bytes.data() + at, piece);
      ok = wrote > 0;
      at += ok ? static_cast<std::size_t>(wrote) : 0;
    }
    archive_entry_free(entry);
  }
  // Closing comes first in the condition so that it runs even after a failure. It also writes the
  // archive's closing records through Append, so `out` is complete only after this call.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok ? out : std::string();
}
#else
std::string WriteArchive(const ArchiveFormat&, const std::vector<ArchiveItem>&) { return {}; }
#endif

}  // namespace velor::testing
