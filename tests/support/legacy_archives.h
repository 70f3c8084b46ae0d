// Archives of the DOS years that libarchive reads but cannot write, built
// byte by byte: an LHA archive of level-0 headers with stored (-lh0-)
// entries, and a Microsoft cabinet of one uncompressed folder. Paths use
// "\" as DOS archivers wrote them; both formats carry DOS dates.
#ifndef VELOR_TESTS_SUPPORT_LEGACY_ARCHIVES_H_
#define VELOR_TESTS_SUPPORT_LEGACY_ARCHIVES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velor::testing {

struct LegacyItem {
  std::string path;  // "\" separated
  std::string bytes;
  std::uint16_t dosDate = (14 << 9) | (3 << 5) | 14;  // 14 March 1994
  std::uint16_t dosTime = 12 << 11;                   // noon
};

// Each item as a level-0 header (its checksum and the CRC-16 of the data
// computed) followed by the stored bytes, then the end mark.
std::string LhaArchive(const std::vector<LegacyItem>& items);
// One folder without compression holding every item, in data blocks of up
// to 32 KiB, each with its checksum.
std::string CabArchive(const std::vector<LegacyItem>& items);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_LEGACY_ARCHIVES_H_
