// The record layer: every line the program shows is a record built from
// fields (Record) and written by Console to one of the two console channels.
// The first character of a console record is a control character that says
// how the previous line ends ("0" empty line, "1" new page, "+" overprint,
// anything else a new line); a line end is written late, when the next
// record begins, or at the end of the program (Finish). A record ended with
// Hold keeps the line open: the next record is written whole, so a record
// starting with a carriage return overwrites the held line.
//
// The text of a record is written as text: on a terminal its control bytes
// show as characters (a document's name cannot drive the terminal); only
// the line ends and the characters a record takes with Char reach the
// terminal as they are.
//
// A write that fails ends the run: Console writes the fatal report on
// standard error once, remembers the failure (failed()), and drops every
// later write; the driver then ends with exit status 1. A closed pipe ends
// the run the same way but quietly (pipeClosed()), as other filters end.
#ifndef VELOR_CONSOLE_RECORD_H_
#define VELOR_CONSOLE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace velor {

// One record under construction. Fields are appended in order; the record
// holds at most kCapacity bytes (room for a working directory and a path
// given on the command line, each as wide as a path field).
class Record {
 public:
  static constexpr std::size_t kCapacity = 3 * kPathWidth;

  Record() = default;

  // A text value in its full length.
  Record& Text(std::string_view value);
  // A text value in `width` columns: right-justified when shorter, its first
  // `width` characters when longer.
  Record& Text(std::string_view value, int width);
  // One character, the low byte of `code`, written as it is: the program's
  // own carriage control (a carriage return that overwrites the line).
  Record& Char(int code);
  // A signed integer right-justified in `width` columns with at least
  // `minDigits` digits; `width` asterisks when it does not fit.
  Record& Int(std::int64_t value, int width, int minDigits = 0);
  // The `bytes` bytes of `value`, most significant first, as upper-case
  // hexadecimal digits: leading zeros up to `width`, or the last `width`
  // digits.
  Record& Hex(std::uint32_t value, int width, int bytes = 2);
  // `count` blank columns; blanks at the very end of a record are not written.
  Record& Skip(int count);
  // Keeps the line open after this record.
  Record& Hold();
  // The character set of the record's text (all but its Char bytes); the
  // program's own by default.
  Record& In(TextSet set);

  std::string_view bytes() const { return std::string_view(text_, size_); }
  bool held() const { return hold_; }
  TextSet set() const { return set_; }
  bool empty() const { return size_ == 0; }
  // True for a byte that Char appended.
  bool isChar(std::size_t index) const {
    return hasChars_ && index < size_ && ((chars_[index / 8] >> (index % 8)) & 1) != 0;
  }
  // True when Char appended any byte.
  bool hasChars() const { return hasChars_; }

 private:
  void Append(std::string_view bytes);
  void AppendRepeated(char c, std::size_t count);
  void FlushSkip();

  char text_[kCapacity];
  // One bit a byte: set for the bytes Char appended. Cleared by the first
  // Char only, so that a record without characters costs nothing for it.
  unsigned char chars_[kCapacity / 8];
  static_assert(kCapacity % 8 == 0);
  std::size_t size_ = 0;
  std::size_t pendingSkip_ = 0;
  bool hold_ = false;
  bool hasChars_ = false;
  TextSet set_ = TextSet::kOwn;
};

// One value of a list-directed record: a text or an integer.
struct FreeValue {
  FreeValue(std::string_view t) : isText(true), text(t) {}    // NOLINT
  FreeValue(const char* t) : isText(true), text(t) {}         // NOLINT
  FreeValue(const std::string& t) : isText(true), text(t) {}  // NOLINT
  FreeValue(int v) : isText(false), number(v) {}              // NOLINT
  FreeValue(std::int64_t v) : isText(false), number(v) {}     // NOLINT
  bool isText;
  std::string_view text;
  std::int64_t number = 0;
};

class Console {
 public:
  explicit Console(Platform& platform);

  Platform& platform() { return platform_; }

  // Writes one record to a channel.
  void Write(Channel channel, const Record& record);
  // Writes a list-directed record: a blank, then each text in full and each
  // integer right-justified in 11 columns (12 behind another integer); a
  // value that would pass column 79 starts a new record. The texts are in
  // the character set `set`.
  void WriteFree(Channel channel, std::initializer_list<FreeValue> values,
                 TextSet set = TextSet::kOwn);

  // Reads one line of console input. Returns 0, or kStatusEndOfFile at the
  // end of the input (after a line end on the console device, as none was
  // typed) or for a line that ends with Ctrl-Z. A failure of the read is
  // fatal (the report names READ(CON)) and also returns kStatusEndOfFile.
  int ReadLine(std::string& line);

  // Writes `text` as one whole line ended by LF, outside the record rules:
  // an open line is ended first, and no piece limit or carriage control
  // applies. Machine-readable output (JSON Lines) is written this way.
  void WriteRawLine(Channel channel, std::string_view text);

  // Writes the line end a channel owes now instead of with its next record
  // (nothing when its line is held open): for notes that must not run into
  // what another channel writes next onto the same screen or pipe.
  void EndLine(Channel channel);
  // Paths in notes: with `on`, a note names a file or directory by the
  // host's own path (--host-paths), else by its DOS path.
  void ShowHostPaths(bool on) { hostPaths_ = on; }
  // `message` followed by the path `dosPath` as notes show it, and the
  // character set of the result.
  std::string PathNote(std::string_view message, std::string_view dosPath, TextSet& set);
  // Appends " (reason)" to a note in the character set `set`: `reason` is
  // a text of the program's own (code page 437). Nothing for an empty one.
  void AppendReason(std::string& note, TextSet set, std::string_view reason);

  // Writes the owed line ends and whatever the platform still holds.
  void Finish();

  // Ends the run after a read failure of a document: an open line on the
  // console is ended, then " Abort" and a line end follow.
  void WriteAbort();

  // Writes the fatal report for a failed `operation` ("WRITE", "READ",
  // "CLOSE") on `file` ("CON" for the console), once, and marks the run as
  // failed.
  void Fatal(int status, std::string_view operation, std::string_view file);
  bool failed() const { return failed_; }
  // True when the run ended because the reader of a channel had gone.
  bool pipeClosed() const { return pipeClosed_; }

  // The line state of a channel, for tests.
  bool lineOpen(Channel channel) const { return Line(channel).lineOpen; }
  bool holdNext(Channel channel) const { return Line(channel).holdNext; }

 private:
  struct LineState {
    bool lineOpen = false;
    bool holdNext = false;
  };

  LineState& Line(Channel channel);
  const LineState& Line(Channel channel) const;
  void Emit(Channel channel, std::string_view bytes);
  // Writes record text: runs of Char bytes as they are, the rest as text.
  void EmitText(Channel channel, const Record& record, std::size_t from, std::size_t count);
  void Failed(int status, std::string_view operation, std::string_view file);

  Platform& platform_;
  bool shared_;
  LineState lines_[2];
  bool failed_ = false;
  bool pipeClosed_ = false;
  bool hostPaths_ = false;
};

// A short description of a status value for the fatal report: the named
// statuses have their own, the rest the host's (`platform`).
std::string DescribeStatus(Platform& platform, int status);

}  // namespace velor

#endif  // VELOR_CONSOLE_RECORD_H_
