#include "console/text_file.h"

namespace velor {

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

int TextFile::ReadLine(std::string& line) {
  line.clear();
  if (handle_ < 0) return kStatusEndOfFile;
  writing_ = false;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', pos_);
    if (lf != std::string::npos || (atEnd_ && pos_ < buffer_.size())) {
      const std::size_t end = lf != std::string::npos ? lf : buffer_.size();
      std::size_t dataEnd = buffer_.find('\r', pos_);
      if (dataEnd == std::string::npos || dataEnd > end) dataEnd = end;
      line.assign(buffer_, pos_, dataEnd - pos_);
      const std::size_t next = lf != std::string::npos ? lf + 1 : end;
      offset_ += static_cast<std::int64_t>(next - pos_);
      pos_ = next;
      return kStatusOk;
    }
    if (atEnd_) return kStatusEndOfFile;
    buffer_.erase(0, pos_);
    pos_ = 0;
    char chunk[4096];
    std::size_t got = 0;
    const int status = platform_.ReadFile(handle_, chunk, sizeof chunk, got);
    if (status != kStatusOk) return status;
    if (got == 0) {
      atEnd_ = true;
    } else {
      buffer_.append(chunk, got);
    }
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
