#include "archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/archive_limits.h"

namespace velor {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;
// Step's word that a pass begun at an entry's local header met an entry
// other than the one the first pass found there; never handed out.
constexpr int kPassAstray = -2;
// A ZIP local header: 30 bytes, the name and the extra field, each of up
// to 65,535 bytes.
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kLocalHeaderMost = kLocalHeaderSize + 2 * 65535;

la_ssize_t ReadCallback(struct archive*, void* data, const void** buffer) {
  return static_cast<ArchiveReader*>(data)->ReadSource(buffer);
}
la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
  return static_cast<ArchiveReader*>(data)->SeekSource(offset, whence);
}
la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request) {
  return static_cast<ArchiveReader*>(data)->SkipSource(request);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

bool IsUnsafeArchivePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return true;
  }
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

void DosDateTimeFromUnix(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  constexpr std::int64_t kEarliest = 315532800;   // 1980-01-01 00:00:00
  constexpr std::int64_t kLatest = 4354819198LL;  // 2107-12-31 23:59:58
  seconds = std::clamp(seconds, kEarliest, kLatest);
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, year, month, day);
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  time = static_cast<std::uint16_t>(((rest / 3600) << 11) | (((rest / 60) % 60) << 5) |
                                    ((rest % 60) / 2));
}

ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Close() {
  if (archive_ != nullptr) {
    expandedBefore_ += PassBytes();
    api_.archive_read_free(archive_);
    archive_ = nullptr;
  }
  passData_ = 0;
  hasCurrent_ = false;
  passSlice_.reset();
  passSource_ = source_;
  passBase_ = 0;
  entryPass_ = false;
}

std::uint64_t ArchiveReader::PassBytes() const {
  if (archive_ == nullptr) return passData_;
  // What the format read out of the decompression filters: for a
  // compressed tar the whole expanded stream, skipped entries included.
  const la_int64_t filtered = api_.archive_filter_bytes(archive_, 0);
  return std::max<std::uint64_t>(passData_,
                                 filtered > 0 ? static_cast<std::uint64_t>(filtered) : 0);
}

int ArchiveReader::CheckBudget() {
  if (Expanded() > budget_) {
    failed_ = true;
    return kArchiveBomb;
  }
  return kStatusOk;
}

long long ArchiveReader::ReadSource(const void** buffer) {
  std::size_t got = 0;
  const int status = passSource_->ReadAt(position_, buffer_.data(), buffer_.size(), got);
  if (status != kStatusOk) {
    sourceStatus_ = status;
    api_.archive_set_error(archive_, EIO, "the container could not be read");
    return -1;
  }
  position_ += got;
  *buffer = buffer_.data();
  return static_cast<long long>(got);
}

long long ArchiveReader::SeekSource(long long offset, int whence) {
  const auto size = static_cast<long long>(passSource_->Size());
  long long target = offset;
  if (whence == SEEK_CUR) target = static_cast<long long>(position_) + offset;
  if (whence == SEEK_END) target = size + offset;
  if (target < 0) return ARCHIVE_FATAL;
  position_ = static_cast<std::uint64_t>(std::min(target, size));
  return static_cast<long long>(position_);
}

long long ArchiveReader::SkipSource(long long request) {
  if (request <= 0) return 0;
  const std::uint64_t left = passSource_->Size() - std::min(passSource_->Size(), position_);
  const std::uint64_t skip = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(request));
  position_ += skip;
  return static_cast<long long>(skip);
}

int ArchiveReader::StartPass() {
  Close();
  ++moves_;
  // Only the first pass places the entries; one that ended early places
  // none.
  placing_ = !started_;
  started_ = true;
  if (!placedWhole_) placed_.clear();
  archive_ = api_.archive_read_new();
  if (archive_ == nullptr) return kStatusNoMemory;
  // The formats and compressions of the archives of old-software sites;
  // others (text-like formats such as mtree among them) are not tried.
  api_.archive_read_support_format_zip(archive_);
  api_.archive_read_support_format_7zip(archive_);
  api_.archive_read_support_format_cab(archive_);
  api_.archive_read_support_format_lha(archive_);
  api_.archive_read_support_format_iso9660(archive_);
  api_.archive_read_support_format_tar(archive_);
  api_.archive_read_support_filter_gzip(archive_);
  api_.archive_read_support_filter_bzip2(archive_);
  api_.archive_read_support_filter_xz(archive_);
  api_.archive_read_support_filter_lzma(archive_);
  api_.archive_read_support_filter_compress(archive_);
  if (!OpenPass(0)) {
    const int status = sourceStatus_ != 0 ? sourceStatus_ : kContainerNotRecognised;
    Close();
    failed_ = true;
    return status;
  }
  return kStatusOk;
}

int ArchiveReader::Open(ByteSource& source) {
  Close();
  source_ = &source;
  passSource_ = &source;
  expandedBefore_ = 0;
  started_ = false;
  placedWhole_ = false;
  placed_.clear();
  if (source.Depth() >= kMaxContainerDepth) return kContainerTooDeep;
  buffer_.resize(kReadPiece);
  budget_ = ArchiveExpansionBudget(source.Size());
  return StartPass();
}

int ArchiveReader::Rewind() {
  if (source_ == nullptr) return kContainerNotRecognised;
  return StartPass();
}

int ArchiveReader::Next(ArchiveEntry& entry) {
  const std::size_t wanted = hasCurrent_ ? current_.index + 1 : nextIndex_;
  int status = Step(entry, true);
  if (status != kPassAstray) return status;
  // A pass begun at an entry's header went astray: the same entry by a
  // pass from the start.
  status = StartPass();
  while (status == kStatusOk && nextIndex_ < wanted) status = Step(entry, false);
  if (status == kStatusEndOfFile) return kArchiveDamaged;
  return status == kStatusOk ? Step(entry, true) : status;
}

int ArchiveReader::FindLocalHeader(std::uint64_t dataOffset, std::uint64_t& header) {
  if (dataOffset < kLocalHeaderSize || dataOffset > source_->Size()) return kStatusNotFound;
  // Names are short as a rule: the last KiB before the data first, the
  // longest header a ZIP allows after that.
  std::vector<std::uint8_t> window;
  for (const std::uint64_t reach : {std::uint64_t{1024}, kLocalHeaderMost}) {
    const std::uint64_t span = std::min(reach, dataOffset);
    const std::uint64_t start = dataOffset - span;
    window.resize(static_cast<std::size_t>(span));
    std::size_t got = 0;
    if (source_->ReadAt(start, window.data(), window.size(), got) != kStatusOk ||
        got != window.size()) {
      return kStatusNotFound;
    }
    for (std::uint64_t at = span - kLocalHeaderSize + 1; at-- > 0;) {
      const std::uint8_t* h = window.data() + at;
      if (h[0] != 'P' || h[1] != 'K' || h[2] != 3 || h[3] != 4) continue;
      if (at + kLocalHeaderSize + Le16(h + 26) + Le16(h + 28) != span) continue;
      // Only what a pass from here reads exactly as a pass from the start
      // does: not encrypted, deflated, or stored with its sizes in the
      // header.
      const std::uint16_t flags = Le16(h + 6);
      const std::uint16_t method = Le16(h + 8);
      if ((flags & 1) != 0) return kStatusNotFound;
      if (method != 8 && !(method == 0 && (flags & 8) == 0)) return kStatusNotFound;
      header = start + at;
      return kStatusOk;
    }
    if (span == dataOffset) break;
  }
  return kStatusNotFound;
}

int ArchiveReader::StartPassAt(std::size_t index) {
  std::uint64_t header = 0;
  if (!placedWhole_ || index >= placed_.size() ||
      FindLocalHeader(placed_[index].dataOffset, header) != kStatusOk) {
    return kStatusNotFound;
  }
  Close();
  ++moves_;
  ++entryPasses_;
  archive_ = api_.archive_read_new();
  if (archive_ == nullptr) return kStatusNotFound;
  passSlice_ = std::make_unique<SliceSource>(*source_, header, source_->Size() - header);
  passSource_ = passSlice_.get();
  passBase_ = header;
  entryPass_ = true;
  // The local headers one after the other, as a stream: no central
  // directory to read again, nothing to pass over on the way.
  api_.archive_read_support_format_zip_streamable(archive_);
  if (!OpenPass(index)) {
    Close();
    return kStatusNotFound;
  }
  return kStatusOk;
}

bool ArchiveReader::OpenPass(std::size_t first) {
  api_.archive_read_set_read_callback(archive_, ReadCallback);
  api_.archive_read_set_seek_callback(archive_, SeekCallback);
  api_.archive_read_set_skip_callback(archive_, SkipCallback);
  api_.archive_read_set_callback_data(archive_, this);
  position_ = 0;
  sourceStatus_ = 0;
  nextIndex_ = first;
  failed_ = false;
  return api_.archive_read_open1(archive_) == ARCHIVE_OK;
}

int ArchiveReader::Step(ArchiveEntry& entry, bool describe) {
  if (archive_ == nullptr || failed_) return kArchiveDamaged;
  ++moves_;
  hasCurrent_ = false;
  entryData_ = 0;
  struct archive_entry* header = nullptr;
  const int result = api_.archive_read_next_header(archive_, &header);
  int status = CheckBudget();
  if (status != kStatusOk) return status;
  if (entryPass_ &&
      (result < ARCHIVE_WARN || (result == ARCHIVE_EOF) != (nextIndex_ >= placed_.size()))) {
    // Not the entries the first pass found from here on.
    failed_ = true;
    return kPassAstray;
  }
  if (result == ARCHIVE_EOF) {
    if (placing_) placedWhole_ = true;
    placing_ = false;
    return kStatusEndOfFile;
  }
  if (result < ARCHIVE_WARN) {
    placing_ = false;
    placed_.clear();
    failed_ = true;
    return sourceStatus_ != 0 ? sourceStatus_ : kArchiveDamaged;
  }
  // Where the entry's data begins: a ZIP read without a compression
  // filter stands right behind the entry's local header.
  const bool plainZip =
      api_.archive_filter_count(archive_) == 1 &&
      (api_.archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
  const la_int64_t at = api_.archive_filter_bytes(archive_, 0);
  const bool sizeSet = api_.archive_entry_size_is_set(header) != 0;
  const std::uint64_t headerSize =
      sizeSet ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, api_.archive_entry_size(header)))
              : 0;
  if (entryPass_) {
    const Placed& placed = placed_[nextIndex_];
    if (!plainZip || at < 0 || passBase_ + static_cast<std::uint64_t>(at) != placed.dataOffset ||
        (sizeSet && placed.size != kSizeUnknown && headerSize != placed.size)) {
      failed_ = true;
      return kPassAstray;
    }
  } else if (placing_) {
    if (plainZip && at >= 0 && nextIndex_ == placed_.size()) {
      placed_.push_back({static_cast<std::uint64_t>(at), sizeSet ? headerSize : kSizeUnknown});
    } else {
      placing_ = false;
      placed_.clear();
      placed_.shrink_to_fit();
    }
  }
  entry = ArchiveEntry{};
  entry.index = nextIndex_++;
  // Converting the name to UTF-8 costs more than the rest of a header; an
  // entry passed on the way to another needs none of it.
  if (describe) {
    const char* utf8 = api_.archive_entry_pathname_utf8(header);
    const char* raw = utf8 != nullptr ? utf8 : api_.archive_entry_pathname(header);
    if (raw != nullptr) entry.path = raw;
  }
  entry.sizeKnown = sizeSet;
  entry.size = headerSize;
  if (entryPass_ && placed_[entry.index].size != kSizeUnknown) {
    // A header whose sizes follow the data: the size the first pass had.
    entry.sizeKnown = true;
    entry.size = placed_[entry.index].size;
  }
  const mode_t type = api_.archive_entry_filetype(header);
  entry.isDirectory = type == AE_IFDIR;
  entry.isRegular = type == AE_IFREG;
  entry.encrypted = api_.archive_entry_is_encrypted(header) != 0;
  if (describe) {
    if (api_.archive_entry_mtime_is_set(header)) entry.mtime = api_.archive_entry_mtime(header);
    const std::int64_t offset = localOffset_ != nullptr ? localOffset_(entry.mtime) : 0;
    DosDateTimeFromUnix(entry.mtime + offset, entry.dosDate, entry.dosTime);
    entry.unsafePath = IsUnsafeArchivePath(entry.path);
  }
  current_ = entry;
  hasCurrent_ = true;
  return kStatusOk;
}

int ArchiveReader::Read(void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (archive_ == nullptr || failed_ || !hasCurrent_) return kArchiveDamaged;
  if (current_.encrypted) return kArchiveEncrypted;
  if (size == 0 || current_.isDirectory) return kStatusOk;
  const la_ssize_t result = api_.archive_read_data(archive_, buffer, size);
  if (result < 0) {
    // Some formats tell of encryption only when the data is read.
    if (sourceStatus_ == 0) {
      const char* text = api_.archive_error_string(archive_);
      if (text != nullptr && std::string_view(text).find("ncrypt") != std::string_view::npos) {
        return kArchiveEncrypted;
      }
    }
    if (result == ARCHIVE_FATAL) failed_ = true;
    return sourceStatus_ != 0 ? sourceStatus_ : kArchiveDamaged;
  }
  got = static_cast<std::size_t>(result);
  passData_ += got;
  entryData_ += got;
  return CheckBudget();
}

int ArchiveReader::SeekEntry(std::size_t index, ArchiveEntry& entry) {
  const bool usable = archive_ != nullptr && !failed_;
  const bool there = usable && hasCurrent_ && current_.index == index && entryData_ == 0;
  if (there) {
    entry = current_;
    return kStatusOk;
  }
  // The next entry of the pass, or in a ZIP a pass from the entry's own
  // header; a pass that goes astray leaves the way from the start.
  const bool next = usable && (hasCurrent_ ? current_.index + 1 == index : nextIndex_ == index);
  for (int attempt = next ? 0 : 1; attempt < 2; ++attempt) {
    if (attempt == 1 && StartPassAt(index) != kStatusOk) break;
    const int status = Step(entry, false);
    if (status == kStatusOk) {
      entry = current_;
      return kStatusOk;
    }
    if (status == kStatusEndOfFile) return kStatusNotFound;
    if (status != kPassAstray) return status;
  }
  {
    const bool ahead = archive_ != nullptr && !failed_ && !entryPass_ &&
                       (hasCurrent_ ? current_.index < index : nextIndex_ <= index);
    if (!ahead) {
      const int status = StartPass();
      if (status != kStatusOk) return status;
    }
    while (!hasCurrent_ || current_.index != index) {
      const int status = Step(entry, false);
      if (status == kStatusEndOfFile) return kStatusNotFound;
      if (status != kStatusOk) return status;
    }
  }
  entry = current_;
  return kStatusOk;
}

int ArchiveEntrySource::Open(ArchiveReader& reader, std::size_t index) {
  reader_ = nullptr;
  bytes_.clear();
  ArchiveEntry entry;
  int status = reader.SeekEntry(index, entry);
  if (status != kStatusOk) return status;
  if (entry.isDirectory) return kFatIsDirectory;
  if (entry.encrypted) return kArchiveEncrypted;
  index_ = index;
  held_ = !entry.sizeKnown || entry.size <= kArchiveHeldInMemory;
  std::uint64_t holdUpTo = kArchiveHeldInMemory;
  if (!held_ && entry.size <= kArchiveImageHeldInMemory) {
    // A disk image is held too: its first sector tells.
    std::uint8_t sector[512];
    std::size_t have = 0;
    while (have < sizeof sector) {
      std::size_t got = 0;
      status = reader.Read(sector + have, sizeof sector - have, got);
      if (status != kStatusOk) return status;
      if (got == 0) break;
      have += got;
    }
    const bool image = have == sizeof sector && ((sector[510] == 0x55 && sector[511] == 0xAA) ||
                                                 std::memcmp(sector, "conectix", 8) == 0);
    if (image) {
      held_ = true;
      holdUpTo = kArchiveImageHeldInMemory;
      bytes_.assign(sector, sector + have);
    } else {
      // Streamed from its start again when it is read.
      status = reader.SeekEntry(index, entry);
      if (status != kStatusOk) return status;
    }
  }
  if (held_) {
    // Held whole: read until the entry ends, up to the bound, in room
    // taken once where the size is known.
    if (entry.sizeKnown) bytes_.reserve(static_cast<std::size_t>(std::min(entry.size, holdUpTo)));
    std::uint8_t piece[16 * 1024];
    while (true) {
      std::size_t got = 0;
      status = reader.Read(piece, sizeof piece, got);
      if (status != kStatusOk) return status;
      if (got == 0) break;
      if (bytes_.size() + got > holdUpTo) return kContainerUnsupported;
      bytes_.insert(bytes_.end(), piece, piece + got);
    }
    size_ = bytes_.size();
  } else {
    size_ = entry.size;
    position_ = 0;
    moves_ = reader.Moves();
  }
  reader_ = &reader;
  return kStatusOk;
}

int ArchiveEntrySource::Restart() {
  ArchiveEntry entry;
  const int status = reader_->SeekEntry(index_, entry);
  if (status != kStatusOk) return status;
  position_ = 0;
  moves_ = reader_->Moves();
  return kStatusOk;
}

int ArchiveEntrySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                               std::size_t& got) {
  got = 0;
  if (reader_ == nullptr) return kArchiveDamaged;
  if (offset >= size_ || size == 0) return kStatusOk;
  if (size > size_ - offset) size = static_cast<std::size_t>(size_ - offset);
  if (held_) {
    std::memcpy(buffer, bytes_.data() + offset, size);
    got = size;
    return kStatusOk;
  }
  if (reader_->Moves() != moves_ || offset < position_) {
    const int status = Restart();
    if (status != kStatusOk) return status;
  }
  // Forward: the bytes before `offset` are read and dropped.
  std::uint8_t skip[16 * 1024];
  while (position_ < offset) {
    std::size_t read = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof skip, offset - position_));
    const int status = reader_->Read(skip, want, read);
    if (status != kStatusOk) return status;
    if (read == 0) return kArchiveDamaged;
    position_ += read;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (got < size) {
    std::size_t read = 0;
    const int status = reader_->Read(out + got, size - got, read);
    if (status != kStatusOk) return status;
    if (read == 0) return kArchiveDamaged;
    got += read;
    position_ += read;
  }
  moves_ = reader_->Moves();
  return kStatusOk;
}

}  // namespace velor
