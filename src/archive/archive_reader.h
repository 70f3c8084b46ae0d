// Reads archives (ZIP, LZH/LHA, 7z, CAB, ISO 9660 with Joliet, tar plain or
// with gzip, bzip2, xz or lzma) through libarchive, from a ByteSource: the
// entries are listed and their bytes streamed, nothing is written anywhere.
// This is the only code that talks to libarchive. Every pass over an archive
// counts against the expansion budget of src/archive/archive_limits.h; an
// encrypted or damaged entry gives a status and the next entry can still be
// read where the format allows.
#ifndef VELOR_ARCHIVE_ARCHIVE_READER_H_
#define VELOR_ARCHIVE_ARCHIVE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_api.h"
#include "disk/byte_source.h"

struct archive;

namespace velor {

struct ArchiveEntry {
  std::size_t index = 0;  // 0 for the first entry, in archive order
  // The path as the archive stores it (UTF-8 where the archive says what
  // its names are in, its own bytes otherwise). Never a host path.
  std::string path;
  std::uint64_t size = 0;
  bool sizeKnown = false;
  std::int64_t mtime = 0;  // seconds since 1970, UTC
  std::uint16_t dosDate = 0;
  std::uint16_t dosTime = 0;
  bool isDirectory = false;
  bool isRegular = false;
  bool encrypted = false;
  // The path has a ".." part, a drive ("C:") or a leading '/' or '\'.
  bool unsafePath = false;
};

// True when `path` has a ".." part, starts with a drive or with '/' or '\'.
bool IsUnsafeArchivePath(std::string_view path);
// The packed DOS date and time of `seconds` since 1970 as UTC, held within
// 1 January 1980 and 31 December 2107.
void DosDateTimeFromUnix(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

class ArchiveReader {
 public:
  // Seconds to add to a time in UTC for the local time then.
  using LocalOffset = std::int64_t (*)(std::int64_t utcSeconds);

  // Calls libarchive through `api`, which must outlive the reader.
  explicit ArchiveReader(const ArchiveApi& api) : api_(api) {}
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the archive in `source`, which must outlive the reader.
  // kContainerNotRecognised when no format reads it, kContainerTooDeep when
  // the source is nested kMaxContainerDepth deep already.
  int Open(ByteSource& source);
  // The next entry: kStatusOk, kStatusEndOfFile after the last, or a
  // failure (kArchiveDamaged, kArchiveBomb), after which only Rewind helps.
  int Next(ArchiveEntry& entry);
  // Reads the current entry's bytes on; `got` is 0 at its end.
  int Read(void* buffer, std::size_t size, std::size_t& got);
  // Starts over at the first entry (a new pass, counted against the same
  // budget).
  int Rewind();
  // Moves to the entry `index`: on from the current entry when it is the
  // next one; in a ZIP listed whole, by a pass that starts at the entry's
  // own local header; otherwise from the start again when it lies behind.
  // `entry` gets the index, kind, size and encryption of the entry; its
  // path and times are left empty, as Next gave them when it was listed.
  int SeekEntry(std::size_t index, ArchiveEntry& entry);
  // Passes begun at an entry's local header rather than at the start.
  std::uint64_t EntryPasses() const { return entryPasses_; }

  // Bytes decompressed so far, in every pass, and the budget.
  std::uint64_t Expanded() const { return expandedBefore_ + PassBytes(); }
  std::uint64_t Budget() const { return budget_; }
  const ArchiveEntry& Current() const { return current_; }
  bool HasCurrent() const { return hasCurrent_; }
  ByteSource* Source() const { return source_; }
  // Advanced each time the reader starts a pass or moves to an entry, so
  // that an entry read by streaming knows when it must seek again.
  std::uint64_t Moves() const { return moves_; }

  // For libarchive's callbacks.
  long long ReadSource(const void** buffer);
  long long SeekSource(long long offset, int whence);
  long long SkipSource(long long request);

  // Entries' DOS dates and times are the local times of their times by
  // `offset`, as DOS and the dates of host files show them; without one
  // (nullptr, the default) they are UTC.
  void SetLocalOffset(LocalOffset offset) { localOffset_ = offset; }

 private:
  // Opens a pass over the archive through the source's callbacks, its
  // first entry counted as `first`: true when libarchive takes it.
  bool OpenPass(std::size_t first);
  int StartPass();
  // A ZIP pass that starts at the local header of entry `index`, whose
  // data begins where the first pass found it; kStatusNotFound when no
  // such pass can be made (then a pass from the start serves).
  int StartPassAt(std::size_t index);
  // Where the local header lies whose data begins at `dataOffset`, with
  // the header's flags and method; kStatusNotFound when none does.
  int FindLocalHeader(std::uint64_t dataOffset, std::uint64_t& header);
  // Next, with the path and times of the entry only when `describe`.
  int Step(ArchiveEntry& entry, bool describe);
  void Close();
  std::uint64_t PassBytes() const;
  int CheckBudget();

  // What the first pass found of each entry of a ZIP: where its data
  // begins in the source and its size, so that an entry can be read by a
  // pass of its own and a pass from there can be checked entry by entry.
  struct Placed {
    std::uint64_t dataOffset = 0;
    std::uint64_t size = 0;  // kSizeUnknown when the header did not say
  };
  static constexpr std::uint64_t kSizeUnknown = ~std::uint64_t{0};

  ByteSource* source_ = nullptr;
  // What the current pass reads: the source, or the part of it from an
  // entry's local header on.
  ByteSource* passSource_ = nullptr;
  std::unique_ptr<SliceSource> passSlice_;
  std::uint64_t passBase_ = 0;  // where passSource_ starts in source_
  bool entryPass_ = false;      // the pass starts at an entry's header
  std::vector<Placed> placed_;
  bool started_ = false;  // a pass was started since Open
  bool placing_ = false;  // the first pass, which fills placed_
  bool placedWhole_ = false;
  std::uint64_t entryPasses_ = 0;
  struct archive* archive_ = nullptr;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t budget_ = 0;
  std::uint64_t expandedBefore_ = 0;
  std::uint64_t passData_ = 0;
  std::uint64_t entryData_ = 0;  // of the current entry
  std::size_t nextIndex_ = 0;
  ArchiveEntry current_;
  bool hasCurrent_ = false;
  bool failed_ = false;
  int sourceStatus_ = 0;
  const ArchiveApi& api_;
  LocalOffset localOffset_ = nullptr;
  std::uint64_t moves_ = 0;
};

// One entry of an archive as a byte source of its own (a container inside a
// container): held in memory up to kArchiveHeldInMemory bytes, read by
// streaming otherwise, again from the entry's start when a read goes back
// or when the reader was moved meanwhile.
class ArchiveEntrySource final : public ByteSource {
 public:
  // Moves `reader` to entry `index` and, for a small entry, reads it whole.
  int Open(ArchiveReader& reader, std::size_t index);
  std::uint64_t Size() const override { return size_; }
  int Depth() const override { return reader_ ? reader_->Source()->Depth() + 1 : 0; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override;

 private:
  int Restart();

  ArchiveReader* reader_ = nullptr;
  std::size_t index_ = 0;
  std::uint64_t size_ = 0;
  bool held_ = false;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;  // where the stream stands within the entry
  std::uint64_t moves_ = 0;     // the reader's Moves() when it stood there
};

}  // namespace velor

#endif  // VELOR_ARCHIVE_ARCHIVE_READER_H_
