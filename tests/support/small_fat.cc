/*
 * Lays out a FAT12 volume in one zero-filled string, writing each structure at its fixed byte
 * offset. Sector 0 is the boot sector, 1 and 2 are the FATs, 3 is the root and the data starts at
 * 4, so cluster n lies at sector n + 2. The FAT chains, directory entries and data offsets are
 * written separately and must be changed together. The disk form puts a partition sector in front
 * of the same bytes.
 */
#include "support/small_fat.h"

#include <cstdint>
#include <cstring>

#include "support/disk_images.h"

namespace velor::testing {

namespace {

// Low byte first, over bytes that are already there: the string must reach past `at` + 1, as
// nothing here makes it grow.
void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::size_t at, unsigned v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A short entry at `at`.
void ShortEntry(std::string& b, std::size_t at, const char* name11, std::uint8_t attributes,
                unsigned cluster, unsigned size) {
  // Copies exactly 11 bytes: the name padded with spaces to 8, then the extension of 3, without a
  // dot.
  std::memcpy(&b[at], name11, 11);
  b[at + 11] = static_cast<char>(attributes);
  // 10:20:30, as seconds are kept in steps of two; the date below is 14 March 1994.
  Put16(b, at + 22, (10 << 11) | (20 << 5) | 15);
  Put16(b, at + 24, (14 << 9) | (3 << 5) | 14);
  Put16(b, at + 26, cluster);
  Put32(b, at + 28, size);
}

// Sets FAT12 entry `cluster` in both FATs.
void SetFat12(std::string& b, unsigned cluster, unsigned value) {
  for (std::size_t fat : {std::size_t{512}, std::size_t{1024}}) {
    // Entries are 12 bits wide, so two share three bytes: cluster 2 starts at byte 3 of the FAT
    // and cluster 3 at byte 4.
    const std::size_t at = fat + cluster + cluster / 2;
    unsigned pair =
        static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
    // An odd cluster owns the upper 12 bits of the pair and an even one the lower 12; the four
    // bits left belong to the neighbour and are kept.
    pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
    Put16(b, at, pair);
  }
}

}  // namespace

std::string SmallFatVolume() {
  std::string b(64 * 512, '\0');
  b[0] = '\xEB';
  b[1] = '\x3C';
  b[2] = '\x90';
  std::memcpy(&b[3], "VELORFAT", 8);
  Put16(b, 11, 512);  // bytes per sector
  b[13] = 1;          // sectors per cluster
  Put16(b, 14, 1);    // reserved sectors
  b[16] = 2;          // FATs
  // 16 entries of 32 bytes fill exactly one sector, which puts the data at sector 4.
  Put16(b, 17, 16);   // root entries
  Put16(b, 19, 64);   // sectors
  b[21] = '\xF8';
  Put16(b, 22, 1);  // sectors per FAT
  b[510] = '\x55';
  b[511] = '\xAA';
  SetFat12(b, 0, 0xFF8);
  SetFat12(b, 1, 0xFFF);
  // 700 bytes need two clusters of 512: 2 leads to 3, which ends the chain.
  SetFat12(b, 2, 3);
  SetFat12(b, 3, 0xFFF);
  SetFat12(b, 4, 0xFFF);
  SetFat12(b, 5, 0xFFF);
  // The root at sector 3: a long name of one part, its short entry, SUB.
  const std::size_t root = 3 * 512;
  const char* shortName = "LONGNA~1000";
  std::uint8_t sum = 0;
  // Rotates the sum right by one bit and adds the next character, modulo 256. The long entry must
  // hold this sum of its short name, or readers take it for an orphan.
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) +
                                    static_cast<unsigned char>(shortName[i]));
  }
  const char* longName = "Long name.000";  // 13 characters: one part, no terminator
  // Part 1, with the bit 0x40 that marks the last part.
  b[root] = 0x41;
  b[root + 11] = 0x0F;
  b[root + 13] = static_cast<char>(sum);
  // The gaps are the attribute, type and checksum at 11 to 13 and the cluster field at 26, which
  // stays zero.
  static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < 13; ++i)
    Put16(b, root + kOffsets[i], static_cast<unsigned char>(longName[i]));
  ShortEntry(b, root + 32, shortName, 0x20, 2, 700);
  ShortEntry(b, root + 64, "SUB        ", 0x10, 4, 0);
  // Data from sector 4: cluster 2 at sector 4.
  for (int i = 0; i < 700; ++i) b[4 * 512 + i] = static_cast<char>('A' + i % 26);
  const std::size_t sub = 6 * 512;
  ShortEntry(b, sub, ".          ", 0x10, 4, 0);
  // Cluster 0 stands for the root as the parent directory.
  ShortEntry(b, sub + 32, "..         ", 0x10, 0, 0);
  ShortEntry(b, sub + 64, "DOC     000", 0x20, 5, 100);
  for (int i = 0; i < 100; ++i) b[7 * 512 + i] = static_cast<char>('a' + i % 26);
  return b;
}

std::string SmallFatDisk() {
  std::string disk(512, '\0');
  PutPartitionSector(disk, 0, {{0x01, 1, 64}});
  return disk + SmallFatVolume();
}

}  // namespace velor::testing
