// The bounds of reading one archive, in one place. An archive is outside
// input: whatever it claims, reading it decompresses at most
// ArchiveExpansionBudget(size) bytes in all (every entry, every pass over
// it), after which its reader stops with kArchiveBomb.
#ifndef VELOR_ARCHIVE_ARCHIVE_LIMITS_H_
#define VELOR_ARCHIVE_ARCHIVE_LIMITS_H_

#include <algorithm>
#include <cstdint>

namespace velor {

// An archive may expand to this many times its own size ...
inline constexpr std::uint64_t kArchiveExpansionRatio = 100;
// ... but a small archive always to 16 MiB ...
inline constexpr std::uint64_t kArchiveSmallBudget = std::uint64_t{16} << 20;
// ... and no archive to more than 1 GiB.
inline constexpr std::uint64_t kArchiveTotalBudget = std::uint64_t{1} << 30;
// An entry opened as a byte source of its own is held in memory up to this
// size; a larger one is read by streaming, again from the start of the
// entry when a reader goes back.
inline constexpr std::uint64_t kArchiveHeldInMemory = std::uint64_t{4} << 20;
// An entry whose first sector is that of a disk image (it ends in 55 AA,
// or is a VHD footer), whose readers go back and forth, is held in memory
// up to this size (a DOS hard disk of up to 64 MiB): unpacked once, where
// streaming would unpack it again from its start for every read that goes
// back. A larger one is streamed.
inline constexpr std::uint64_t kArchiveImageHeldInMemory = std::uint64_t{64} << 20;

inline std::uint64_t ArchiveExpansionBudget(std::uint64_t archiveSize) {
  const std::uint64_t byRatio = archiveSize > kArchiveTotalBudget / kArchiveExpansionRatio
                                    ? kArchiveTotalBudget
                                    : archiveSize * kArchiveExpansionRatio;
  return std::min(kArchiveTotalBudget, std::max(byRatio, kArchiveSmallBudget));
}

}  // namespace velor

#endif  // VELOR_ARCHIVE_ARCHIVE_LIMITS_H_
