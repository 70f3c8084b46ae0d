#include "archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>

#include "archive/archive_limits.h"

namespace velor {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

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
    archive_read_free(archive_);
    archive_ = nullptr;
  }
  passData_ = 0;
  hasCurrent_ = false;
}

std::uint64_t ArchiveReader::PassBytes() const {
  if (archive_ == nullptr) return passData_;
  // What the format read out of the decompression filters: for a
  // compressed tar the whole expanded stream, skipped entries included.
  const la_int64_t filtered = archive_filter_bytes(archive_, 0);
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
  const int status = source_->ReadAt(position_, buffer_.data(), buffer_.size(), got);
  if (status != kStatusOk) {
    sourceStatus_ = status;
    archive_set_error(archive_, EIO, "the container could not be read");
    return -1;
  }
  position_ += got;
  *buffer = buffer_.data();
  return static_cast<long long>(got);
}

long long ArchiveReader::SeekSource(long long offset, int whence) {
  const auto size = static_cast<long long>(source_->Size());
  long long target = offset;
  if (whence == SEEK_CUR) target = static_cast<long long>(position_) + offset;
  if (whence == SEEK_END) target = size + offset;
  if (target < 0) return ARCHIVE_FATAL;
  position_ = static_cast<std::uint64_t>(std::min(target, size));
  return static_cast<long long>(position_);
}

long long ArchiveReader::SkipSource(long long request) {
  if (request <= 0) return 0;
  const std::uint64_t left = source_->Size() - std::min(source_->Size(), position_);
  const std::uint64_t skip = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(request));
  position_ += skip;
  return static_cast<long long>(skip);
}

int ArchiveReader::StartPass() {
  Close();
  ++moves_;
  archive_ = archive_read_new();
  if (archive_ == nullptr) return kStatusNoMemory;
  // The formats and compressions of the archives of old-software sites;
  // others (text-like formats such as mtree among them) are not tried.
  archive_read_support_format_zip(archive_);
  archive_read_support_format_7zip(archive_);
  archive_read_support_format_cab(archive_);
  archive_read_support_format_lha(archive_);
  archive_read_support_format_iso9660(archive_);
  archive_read_support_format_tar(archive_);
  archive_read_support_filter_gzip(archive_);
  archive_read_support_filter_bzip2(archive_);
  archive_read_support_filter_xz(archive_);
  archive_read_support_filter_lzma(archive_);
  archive_read_support_filter_compress(archive_);
  archive_read_set_read_callback(archive_, ReadCallback);
  archive_read_set_seek_callback(archive_, SeekCallback);
  archive_read_set_skip_callback(archive_, SkipCallback);
  archive_read_set_callback_data(archive_, this);
  position_ = 0;
  sourceStatus_ = 0;
  nextIndex_ = 0;
  failed_ = false;
  if (archive_read_open1(archive_) != ARCHIVE_OK) {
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
  expandedBefore_ = 0;
  if (source.Depth() >= kMaxContainerDepth) return kContainerTooDeep;
  buffer_.resize(kReadPiece);
  budget_ = ArchiveExpansionBudget(source.Size());
  return StartPass();
}

int ArchiveReader::Rewind() {
  if (source_ == nullptr) return kContainerNotRecognised;
  return StartPass();
}

int ArchiveReader::Next(ArchiveEntry& entry) { return Step(entry, true); }

int ArchiveReader::Step(ArchiveEntry& entry, bool describe) {
  if (archive_ == nullptr || failed_) return kArchiveDamaged;
  ++moves_;
  hasCurrent_ = false;
  entryData_ = 0;
  struct archive_entry* header = nullptr;
  const int result = archive_read_next_header(archive_, &header);
  int status = CheckBudget();
  if (status != kStatusOk) return status;
  if (result == ARCHIVE_EOF) return kStatusEndOfFile;
  if (result < ARCHIVE_WARN) {
    failed_ = true;
    return sourceStatus_ != 0 ? sourceStatus_ : kArchiveDamaged;
  }
  entry = ArchiveEntry{};
  entry.index = nextIndex_++;
  // Converting the name to UTF-8 costs more than the rest of a header; an
  // entry passed on the way to another needs none of it.
  if (describe) {
    const char* utf8 = archive_entry_pathname_utf8(header);
    const char* raw = utf8 != nullptr ? utf8 : archive_entry_pathname(header);
    if (raw != nullptr) entry.path = raw;
  }
  entry.sizeKnown = archive_entry_size_is_set(header) != 0;
  entry.size = entry.sizeKnown
                   ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(header)))
                   : 0;
  const mode_t type = archive_entry_filetype(header);
  entry.isDirectory = type == AE_IFDIR;
  entry.isRegular = type == AE_IFREG;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  if (describe) {
    if (archive_entry_mtime_is_set(header)) entry.mtime = archive_entry_mtime(header);
    DosDateTimeFromUnix(entry.mtime, entry.dosDate, entry.dosTime);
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
  const la_ssize_t result = archive_read_data(archive_, buffer, size);
  if (result < 0) {
    // Some formats tell of encryption only when the data is read.
    if (sourceStatus_ == 0) {
      const char* text = archive_error_string(archive_);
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
  if (!there) {
    const bool ahead = usable && (hasCurrent_ ? current_.index < index : nextIndex_ <= index);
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
  if (held_) {
    // Held whole: read until the entry ends, up to the bound.
    std::uint8_t piece[16 * 1024];
    while (true) {
      std::size_t got = 0;
      status = reader.Read(piece, sizeof piece, got);
      if (status != kStatusOk) return status;
      if (got == 0) break;
      if (bytes_.size() + got > kArchiveHeldInMemory) return kContainerUnsupported;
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
