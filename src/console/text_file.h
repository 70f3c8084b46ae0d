// TextFile reads and writes a DOS text file as records: a line ends at LF,
// a CR ends the line's data as well, a last line without LF is a line like
// the others, and Ctrl-Z is an ordinary byte. Each record written is
// followed by CR LF (none after a held record). The first write after the
// file was opened, or after it was read, cuts the file off at that
// position, so writing a file from its start replaces its whole content.
//
// A line costs time in proportion to its length and memory only for the
// characters the reader keeps, however long it is (a file of zeros without
// a line end, a sparse file of gigabytes).
#ifndef VELOR_CONSOLE_TEXT_FILE_H_
#define VELOR_CONSOLE_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velor {

class TextFile {
 public:
  explicit TextFile(Platform& platform) : platform_(platform) {}
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens `path`; 0 or the status of the failure.
  int Open(std::string_view path, OpenStatus status, Access access);
  // Reads the next line without its line end, keeping its first `keep`
  // characters (the rest is read over): 0, kStatusEndOfFile, or the status
  // of a failed read.
  int ReadLine(std::string& line, std::size_t keep = kKeepAll);
  static constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);
  // Writes `text` as one record; 0 or the status of the failure.
  int WriteRecord(std::string_view text, bool hold = false);
  // Closes the file (it is kept); 0 or the status of the failure.
  int Close();
  bool isOpen() const { return handle_ >= 0; }

 private:
  Platform& platform_;
  int handle_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;      // next unread byte in buffer_
  std::int64_t offset_ = 0;  // file offset of buffer_[pos_]
  bool atEnd_ = false;
  bool writing_ = false;
};

}  // namespace velor

#endif  // VELOR_CONSOLE_TEXT_FILE_H_
