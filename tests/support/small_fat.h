// A small FAT12 volume built byte by byte (no tools needed): 64 sectors of
// 512 bytes with a long-named file of two clusters in the root and a
// subdirectory SUB holding DOC.000. The fuzz targets start from it, alone,
// behind an MBR and with a VHD footer.
#ifndef VELOR_TESTS_SUPPORT_SMALL_FAT_H_
#define VELOR_TESTS_SUPPORT_SMALL_FAT_H_

#include <string>

namespace velor::testing {

std::string SmallFatVolume();
// The volume as the one partition of an MBR disk, at sector 1.
std::string SmallFatDisk();

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_SMALL_FAT_H_
