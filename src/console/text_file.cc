/*
 * Reads pass through a 64 KB buffer, while writes go straight to the platform. The two share
 * offset_, the logical position, which lies behind the platform's own position after read-ahead.
 * The first write after Open or ReadLine seeks to offset_, truncates the file there and drops the
 * buffer; writing_ lets later writes skip this until the next read.
 */
#include "console/text_file.h"

#include <algorithm>
#include <cstring>

namespace velor {

namespace {

// Bytes read from the file at a time.
constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

TextFile::~TextFile() {
  if (handle_ >= 0) platform_.CloseFile(handle_);
}

int TextFile::Open(std::string_view path, OpenStatus status, Access access) {
  if (handle_ >= 0) Close();
  const int result = platform_.OpenFile(path, status, access, handle_);
  if (result != kStatusOk) handle_ = -1;
  buffer_.clear();
  pos_ = 0;
  offset_ = 0;
  atEnd_ = false;
  writing_ = false;
  return result;
}

int TextFile::ReadLine(std::string& line, std::size_t keep) {
  line.clear();
  if (handle_ < 0) return kStatusEndOfFile;
  writing_ = false;
  bool started = false;   // a byte of this line has been read
  bool dataDone = false;  // a CR has ended the line's data
  for (;;) {
    if (pos_ == buffer_.size()) {
      // An unterminated last line is returned once as a normal line; the next call has read no
      // byte and reports the end.
      if (atEnd_) return started ? kStatusOk : kStatusEndOfFile;
      buffer_.resize(kChunkSize);
      std::size_t got = 0;
      const int status = platform_.ReadFile(handle_, buffer_.data(), buffer_.size(), got);
      // Shrinking to the bytes received keeps the unused rest of the chunk from being taken as
      // data.
      buffer_.resize(status == kStatusOk ? got : 0);
      pos_ = 0;
      if (status != kStatusOk) return status;
      if (got == 0) atEnd_ = true;
      continue;
    }
    started = true;
    const char* begin = buffer_.data() + pos_;
    const std::size_t available = buffer_.size() - pos_;
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
    const std::size_t span = lf != nullptr ? static_cast<std::size_t>(lf - begin) : available;
    if (!dataDone) {
      const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', span));
      const std::size_t data = cr != nullptr ? static_cast<std::size_t>(cr - begin) : span;
      if (line.size() < keep) line.append(begin, std::min(data, keep - line.size()));
      // This carries over to the next chunk, where the rest of the line is searched for LF but not
      // kept.
      dataDone = cr != nullptr;
    }
    // For "one\r\n" the span is 4, the data 3 and the bytes consumed 5.
    const std::size_t consumed = lf != nullptr ? span + 1 : span;
    pos_ += consumed;
    offset_ += static_cast<std::int64_t>(consumed);
    if (lf != nullptr) return kStatusOk;
  }
}

int TextFile::WriteRecord(std::string_view text, bool hold) {
  if (handle_ < 0) return kStatusNotFound;
  if (!writing_) {
    // The logical position is where reading stopped, not where the
    // read-ahead left the file.
    int status = platform_.SeekFile(handle_, offset_);
    if (status == kStatusOk) status = platform_.TruncateFile(handle_);
    if (status != kStatusOk) return status;
    buffer_.clear();
    pos_ = 0;
    writing_ = true;
  }
  std::string out(text);
  if (!hold) out += "\r\n";
  const int status = platform_.WriteFile(handle_, out.data(), out.size());
  if (status == kStatusOk) offset_ += static_cast<std::int64_t>(out.size());
  return status;
}

int TextFile::Close() {
  if (handle_ < 0) return kStatusOk;
  const int status = platform_.CloseFile(handle_);
  handle_ = -1;
  return status;
}

}  // namespace velor
