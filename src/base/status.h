// The status values every layer passes up instead of exceptions: 0 is
// success, -1 the end of a file, 6000 and above a failure of a file or
// console operation (6416: the file or path was not found).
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
// An archive named by the user, where libarchive, which reads archives,
// could not be loaded (the status values of the container readers lie
// from 300,000 up; src/disk/byte_source.h).
inline constexpr int kArchiveUnavailable = 300023;

}  // namespace velor

#endif  // VELOR_BASE_STATUS_H_
