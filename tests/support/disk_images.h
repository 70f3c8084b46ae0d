// Disk images for the tests of the FAT and partition readers, made with the
// real tools (mkfs.fat from dosfstools, mmd and mcopy from mtools) in a
// test's temporary directory, and the on-disk structures the tests write
// themselves: MBR and extended boot records, the VHD footer.
#ifndef VELOR_TESTS_SUPPORT_DISK_IMAGES_H_
#define VELOR_TESTS_SUPPORT_DISK_IMAGES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velor::testing {

// True when mkfs.fat, mmd and mcopy are there.
bool HaveFatTools();
// Runs a shell command line in `directory`; true when it exits with 0.
bool Shell(const std::string& command, const std::string& directory);
// Reads and writes a whole host file.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);

// A partition entry of an MBR or an extended boot record.
struct PartitionEntry {
  std::uint8_t type = 0;
  std::uint32_t start = 0;  // sectors
  std::uint32_t sectors = 0;
};
// Writes the four entries (the rest zero) and 55 AA into the sector at
// byte `offset` of `image`.
void PutPartitionSector(std::string& image, std::uint64_t offset,
                        const std::vector<PartitionEntry>& entries);
// The footer of a VHD of `size` bytes of disk type `diskType` (2 fixed).
std::string VhdFooter(std::uint64_t size, std::uint32_t diskType);
// A dynamic VHD of the disk `raw`: a copy of the footer, the dynamic
// header, the block allocation table and, for every block of `blockSize`
// bytes that holds anything but zeros, its sector bitmap and its bytes, in
// reverse order of the disk (so that the table, not the order, places
// them), then the footer. Blocks of zeros stay unallocated.
std::string DynamicVhd(const std::string& raw, std::uint32_t blockSize);
// Where DynamicVhd put the header fields and the table, for damaging them.
inline constexpr std::size_t kVhdHeaderAt = 512;
inline constexpr std::size_t kVhdTableAt = 1536;

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_DISK_IMAGES_H_
