// Archives for the tests of the archive reader, written in memory with
// libarchive's own writer (ZIP, 7z, tar with gzip, bzip2 or xz, ISO 9660
// with Joliet). Only where the build found libarchive.
#ifndef VELOR_TESTS_SUPPORT_ARCHIVE_WRITER_H_
#define VELOR_TESTS_SUPPORT_ARCHIVE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velor::testing {

struct ArchiveItem {
  std::string path;
  std::string bytes;
  bool directory = false;
  std::int64_t mtime = 763640430;  // 14 March 1994 10:20:30 UTC
};

struct ArchiveFormat {
  std::string format;   // libarchive's name: "zip", "7zip", "paxr", "iso9660"
  std::string filter;   // "", "gzip", "bzip2", "xz"
  std::string options;  // archive_write_set_options text, may be empty
  std::string passphrase;
};

// The archive's bytes; empty when libarchive refused to write it.
std::string WriteArchive(const ArchiveFormat& format, const std::vector<ArchiveItem>& items);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_ARCHIVE_WRITER_H_
