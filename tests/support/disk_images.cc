/*
 * Runs the host's disk tools for the tests and builds partition sectors and VHD images byte by
 * byte in strings. Partition entries are stored little-endian and VHD fields big-endian, each
 * through its own helper. A dynamic VHD reuses the fixed-size footer, once at its front and once
 * at its end, with the header, the table and the allocated blocks between them.
 */
#include "support/disk_images.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velor::testing {

// The cd happens in the child shell, so the test's own working directory stays as it was; if it
// fails, the command doesn't run.
bool Shell(const std::string& command, const std::string& directory) {
  const std::string line = "cd '" + directory + "' && LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " +
                           command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

bool HaveFatTools() {
  return std::system(
             "command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1 && "
             "command -v mmd >/dev/null 2>&1") == 0;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
void Put32(std::string& image, std::uint64_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}
// Keeps the low `width` bytes, highest first: 3 with width 4 becomes 00 00 00 03. The bytes must
// already exist in the string.
void PutBe(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
  }
}
}  // namespace

void PutPartitionSector(std::string& image, std::uint64_t offset,
                        const std::vector<PartitionEntry>& entries) {
  if (image.size() < offset + 512) image.resize(offset + 512, '\0');
  // Clears only the four 16-byte entries at 446 to 509, so whatever the image holds in front of
  // them, such as boot code, survives.
  for (int i = 0; i < 64; ++i) image[offset + 446 + i] = '\0';
  for (std::size_t i = 0; i < entries.size() && i < 4; ++i) {
    const std::uint64_t at = offset + 446 + 16 * i;
    image[at + 4] = static_cast<char>(entries[i].type);
    Put32(image, at + 8, entries[i].start);
    Put32(image, at + 12, entries[i].sectors);
  }
  image[offset + 510] = '\x55';
  image[offset + 511] = '\xAA';
}

std::string VhdFooter(std::uint64_t size, std::uint32_t diskType) {
  std::string footer(512, '\0');
  footer.replace(0, 8, "conectix");
  PutBe(footer, 8, 2, 4);                                         // features
  PutBe(footer, 12, 0x00010000, 4);                               // format version
  // Every type but fixed points to byte 512, where DynamicVhd places its header right after the
  // footer copy.
  PutBe(footer, 16, diskType == 2 ? ~std::uint64_t{0} : 512, 8);  // data offset
  footer.replace(28, 4, "velr");
  PutBe(footer, 40, size, 8);  // original size
  PutBe(footer, 48, size, 8);  // current size
  PutBe(footer, 60, diskType, 4);
  std::uint32_t sum = 0;
  // Summed while the checksum field is still zero, so this must follow all other fields. The
  // unsigned char keeps bytes from 0x80 up from being added as negative numbers.
  for (unsigned char c : footer) sum += c;
  PutBe(footer, 64, ~sum, 4);
  return footer;
}

std::string DynamicVhd(const std::string& raw, std::uint32_t blockSize) {
  const std::size_t blocks = (raw.size() + blockSize - 1) / blockSize;
  const std::string footer = VhdFooter(raw.size(), 3);
  std::string header(1024, '\0');
  header.replace(0, 8, "cxsparse");
  PutBe(header, 8, ~std::uint64_t{0}, 8);
  PutBe(header, 16, kVhdTableAt, 8);
  PutBe(header, 24, 0x00010000, 4);
  PutBe(header, 28, blocks, 4);
  PutBe(header, 32, blockSize, 4);
  std::uint32_t sum = 0;
  for (unsigned char c : header) sum += c;
  PutBe(header, 36, ~sum, 4);
  // Four bytes a block, rounded up to whole sectors: 3 blocks need 12 bytes and get 512. Entries
  // left at FF FF FF FF mark unallocated blocks.
  const std::size_t tableBytes = (blocks * 4 + 511) / 512 * 512;
  std::string table(tableBytes, '\xFF');
  // One bit a sector, again in whole sectors: a 2 MiB block has 4096 sectors, hence 512 bytes.
  const std::size_t bitmap = (blockSize / 512 / 8 + 511) / 512 * 512;
  std::string image = footer + header + table;
  for (std::size_t b = blocks; b-- > 0;) {
    std::string block = raw.substr(b * blockSize, blockSize);
    if (block.find_first_not_of('\0') == std::string::npos) continue;
    // The disk's last block may be cut short by substr; zeros fill it up to full size.
    block.resize(blockSize, '\0');
    // Taken before the block is appended, so the entry gives the sector where its bitmap starts.
    // With a 512-byte table the first one stored lands at 2048 / 512 = 4.
    PutBe(image, kVhdTableAt + 4 * b, image.size() / 512, 4);
    image += std::string(bitmap, '\xFF') + block;
  }
  return image + footer;
}

}  // namespace velor::testing
