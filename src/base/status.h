// The status values every layer passes up instead of exceptions: 0 is
// success, -1 the end of a file, 6000 and above a failure of a file or
// console operation (6416: the file or path was not found), 300,000 and
// above a failure of a disk image or archive.
#ifndef VELOR_BASE_STATUS_H_
#define VELOR_BASE_STATUS_H_

namespace velor {

// Status values of file and console operations.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusEndOfFile = -1;
inline constexpr int kStatusAccessDenied = 6414;
inline constexpr int kStatusFileExists = 6415;
inline constexpr int kStatusNotFound = 6416;
inline constexpr int kStatusTooManyFiles = 6417;
inline constexpr int kStatusNoMemory = 6700;
// Any other failure is kStatusOtherBase or above.
inline constexpr int kStatusOtherBase = 6000;
// The reader of a console channel has gone (a closed pipe): the run ends
// quietly, as other filters do.
inline constexpr int kStatusBrokenPipe = kStatusOtherBase + 32;
// Status values of the container readers. They lie far above the values the
// platforms map system errors to.
inline constexpr int kContainerStatusBase = 300000;
inline constexpr int kContainerNotRecognised = kContainerStatusBase + 1;
inline constexpr int kContainerTooDeep = kContainerStatusBase + 2;
// The bytes do not hold together: a boot sector, a partition table or an
// archive header that contradicts itself or lies past the end.
inline constexpr int kContainerDamaged = kContainerStatusBase + 3;
// A differencing VHD, or a disk image of another kind this build does not
// read.
inline constexpr int kContainerUnsupported = kContainerStatusBase + 4;
// A cluster chain that returns to a cluster it passed.
inline constexpr int kFatChainLoops = kContainerStatusBase + 10;
// A cluster chain that shares clusters with another chain.
inline constexpr int kFatChainCrosses = kContainerStatusBase + 11;
// A chain that names a free, reserved or bad cluster or one past the FAT.
inline constexpr int kFatChainLeavesFat = kContainerStatusBase + 12;
// A file whose size needs more clusters than its chain has.
inline constexpr int kFatSizePastChain = kContainerStatusBase + 13;
// A directory whose entry names itself or one of its ancestors.
inline constexpr int kFatDirectoryLoops = kContainerStatusBase + 14;
// An entry that is not a directory where a directory was asked for, or the
// reverse.
inline constexpr int kFatNotDirectory = kContainerStatusBase + 15;
inline constexpr int kFatIsDirectory = kContainerStatusBase + 16;
// An archive entry that is encrypted, or whose data is damaged.
inline constexpr int kArchiveEncrypted = kContainerStatusBase + 20;
inline constexpr int kArchiveDamaged = kContainerStatusBase + 21;
// The bytes an archive expands to passed the bound of its container
// (src/archive/archive_limits.h).
inline constexpr int kArchiveBomb = kContainerStatusBase + 22;
// An archive, where libarchive, which reads archives, could not be loaded.
inline constexpr int kArchiveUnavailable = kContainerStatusBase + 23;

}  // namespace velor

#endif  // VELOR_BASE_STATUS_H_
