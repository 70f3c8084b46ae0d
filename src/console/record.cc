/*
 * Builds console output as byte buffers and sends it to the platform, leaving the line end of a
 * record to a later call. Field calls on a Record pass through Append or AppendRepeated, which
 * first turn a pending skip into blanks and then cut at the capacity. Console::Write takes off the
 * control character, writes whatever line end the channel's LineState owes, and hands the rest to
 * EmitText. A failed console write goes to Failed, and from then on failed_ makes later writes
 * return early. Finish must come last, because the final record's line end is still owed until
 * then.
 */
#include "console/record.h"

#include <algorithm>
#include <cstring>

#include "base/char_sets.h"

namespace velor {

namespace {

// Largest piece written at once; only the first piece of a record gets the
// control-character treatment, so a long record shows as one long line.
constexpr std::size_t kPieceSize = 132;

// Columns a list-directed record holds after its control character.
constexpr std::size_t kFreeColumns = 79;

// Decimal digits of |value|, at least `minDigits`, into `out` (reversed).
std::size_t Digits(std::uint64_t magnitude, int minDigits, char* out) {
  // The do-while gives zero one digit. For 5 with minDigits 2 the buffer holds "50", which the
  // caller reads backwards as "05".
  std::size_t n = 0;
  do {
    out[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (static_cast<int>(n) < minDigits) out[n++] = '0';
  return n;
}

}  // namespace

void Record::Append(std::string_view bytes) {
  FlushSkip();
  // size_ never passes kCapacity, so the subtraction cannot wrap. Bytes beyond the room left are
  // dropped without a sign to the caller.
  const std::size_t n = std::min(bytes.size(), kCapacity - size_);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(text_ + size_, bytes.data(), n);
  size_ += n;
}

void Record::AppendRepeated(char c, std::size_t count) {
  FlushSkip();
  const std::size_t n = std::min(count, kCapacity - size_);
  std::memset(text_ + size_, c, n);
  size_ += n;
}

// Blanks become bytes only when another field follows, which is why bytes() leaves out a trailing
// skip. Even an empty Text counts as a field: Text("A").Skip(3).Text("") holds "A" and three
// blanks.
void Record::FlushSkip() {
  if (pendingSkip_ == 0) return;
  const std::size_t n = std::min(pendingSkip_, kCapacity - size_);
  pendingSkip_ = 0;
  std::memset(text_ + size_, ' ', n);
  size_ += n;
}

Record& Record::Text(std::string_view value) {
  Append(value);
  return *this;
}

Record& Record::Text(std::string_view value, int width) {
  // A negative width becomes 0 before the cast; cast directly it would turn into a huge column
  // count.
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (w > value.size()) {
    AppendRepeated(' ', w - value.size());
    Append(value);
  } else {
    Append(value.substr(0, w));
  }
  return *this;
}

Record& Record::Char(int code) {
  const char c = static_cast<char>(code & 0xFF);
  Append(std::string_view(&c, 1));
  if (size_ > 0) {
    if (!hasChars_) {
      // chars_ holds indeterminate bytes until here. isChar tests hasChars_ first, so they are not
      // read before this clearing.
      std::memset(chars_, 0, sizeof chars_);
      hasChars_ = true;
    }
    // The byte just appended sits at size_ - 1. At index 9, for instance, it sets bit 1 of
    // chars_[1].
    chars_[(size_ - 1) / 8] |= static_cast<unsigned char>(1u << ((size_ - 1) % 8));
  }
  return *this;
}

Record& Record::Int(std::int64_t value, int width, int minDigits) {
  // A 64-bit magnitude has at most 20 digits, so only minDigits can ask for more; callers must
  // keep it at 32 or less.
  char digits[32];
  const bool negative = value < 0;
  // Negating as unsigned also works for the smallest int64, whose magnitude 2^63 has no signed
  // counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t n = Digits(magnitude, minDigits, digits);
  const std::size_t needed = n + (negative ? 1 : 0);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  // The sign needs a column too: -5 in width 1 needs 2 columns and becomes one asterisk. Width 0
  // adds no character at all.
  if (needed > w) {
    AppendRepeated('*', w);
    return *this;
  }
  AppendRepeated(' ', w - needed);
  if (negative) Append("-");
  char forward[32];
  for (std::size_t i = 0; i < n; ++i) forward[i] = digits[n - 1 - i];
  Append(std::string_view(forward, n));
  return *this;
}

Record& Record::Hex(std::uint32_t value, int width, int bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Clamping to 1 to 4 bytes gives 2 to 8 digits, which fit the buffer and keep the shifts below
  // 32.
  const int digitCount = std::clamp(bytes, 1, 4) * 2;
  char digits[8];
  for (int i = 0; i < digitCount; ++i) {
    // For 0x01AF in two bytes the shifts are 12, 8, 4 and 0, giving 0, 1, A and F.
    digits[i] = kHex[(value >> (4 * (digitCount - 1 - i))) & 0xF];
  }
  const int w = std::max(width, 0);
  if (w > digitCount) {
    AppendRepeated('0', static_cast<std::size_t>(w - digitCount));
    Append(std::string_view(digits, static_cast<std::size_t>(digitCount)));
  } else {
    // With 4 digits and width 2, the start moves by 2 and "01AF" becomes "AF".
    Append(std::string_view(digits + (digitCount - w), static_cast<std::size_t>(w)));
  }
  return *this;
}

Record& Record::Skip(int count) {
  // Skips add up until the next field; a negative count adds nothing and cannot move back.
  pendingSkip_ += static_cast<std::size_t>(std::max(count, 0));
  return *this;
}

Record& Record::Hold() {
  hold_ = true;
  return *this;
}

Record& Record::In(TextSet set) {
  set_ = set;
  return *this;
}

Console::Console(Platform& platform) : platform_(platform), shared_(platform.ChannelsShareLine()) {}

Console::LineState& Console::Line(Channel channel) {
  // When the channels share a line, both use slot 0, so a record on one ends the line the other
  // left open.
  return lines_[shared_ ? 0 : static_cast<int>(channel)];
}

const Console::LineState& Console::Line(Channel channel) const {
  return lines_[shared_ ? 0 : static_cast<int>(channel)];
}

void Console::Emit(Channel channel, std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  const int status = platform_.WriteConsole(channel, bytes);
  if (status != kStatusOk) Failed(status, "WRITE", "CON");
}

// `from` counts from the start of the record, control character included, so that it matches the
// indexes isChar takes.
void Console::EmitText(Channel channel, const Record& record, std::size_t from, std::size_t count) {
  const std::string_view bytes = record.bytes();
  const std::size_t end = from + count;
  if (!record.hasChars()) {
    // All of it is text: one run.
    if (count == 0 || failed_) return;
    const int status = platform_.WriteConsoleText(channel, bytes.substr(from, count), record.set());
    if (status != kStatusOk) Failed(status, "WRITE", "CON");
    return;
  }
  while (from < end && !failed_) {
    // Each pass takes the longest run of one kind. Char(13) followed by Text("Over") gives two
    // platform calls: the carriage return as it is, then "Over" as text.
    const bool own = record.isChar(from);
    std::size_t next = from + 1;
    while (next < end && record.isChar(next) == own) ++next;
    const std::string_view run = bytes.substr(from, next - from);
    const int status = own ? platform_.WriteConsole(channel, run)
                           : platform_.WriteConsoleText(channel, run, record.set());
    if (status != kStatusOk) Failed(status, "WRITE", "CON");
    from = next;
  }
}

void Console::Failed(int status, std::string_view operation, std::string_view file) {
  if (status == kStatusBrokenPipe) {
    // Nobody reads any more: the run ends without a word, as filters end.
    if (!failed_) pipeClosed_ = true;
    failed_ = true;
    return;
  }
  Fatal(status, operation, file);
}

void Console::Write(Channel channel, const Record& record) {
  if (failed_) return;
  LineState& line = Line(channel);
  // An empty record stands for a single blank, so front() below has a character to read and an
  // open line is still ended.
  static const Record kBlank = [] {
    Record blank;
    blank.Text(" ");
    return blank;
  }();
  const Record& source = record.empty() ? kBlank : record;
  std::string_view text = source.bytes();
  std::size_t at = 0;
  // After a held record nothing is stripped: the first character belongs to the text and no line
  // end is written.
  if (!line.holdNext) {
    const char control = text.front();
    text.remove_prefix(1);
    // Keeps `at` in step with `text`, so EmitText looks up the Char marks of the right bytes.
    at = 1;
    switch (control) {
      case '0':
        Emit(channel, line.lineOpen ? "\r\n\r\n" : "\r\n");
        break;
      case '1':
        Emit(channel, std::string_view("\r\n\f\b \r", 6));
        break;
      case '+':
        Emit(channel, "\r");
        break;
      default:
        if (line.lineOpen) Emit(channel, "\r\n");
        break;
    }
  }
  // Pieces follow each other with no line end between them: 300 characters go out as 132, 132 and
  // 36.
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), kPieceSize);
    EmitText(channel, source, at, n);
    text.remove_prefix(n);
    at += n;
  }
  line.lineOpen = true;
  // Taken from `record`, not `source`: kBlank is never held, while an empty record may be.
  line.holdNext = record.held();
}

void Console::WriteFree(Channel channel, std::initializer_list<FreeValue> values, TextSet set) {
  Record record;
  record.Text(" ").In(set);
  std::size_t columns = 0;
  // Starts true so that a leading integer gets 11 columns: {5, 6} takes 11 and then 12.
  bool previousWasText = true;
  for (const FreeValue& value : values) {
    Record piece;
    if (value.isText) {
      piece.Text(value.text);
    } else {
      piece.Int(value.number, previousWasText ? 11 : 12);
    }
    // `columns` leaves out the control blank. After 70 characters of text an integer would reach
    // 81, so it moves to a new record. The test for columns > 0 keeps an overlong first value from
    // writing an empty record before it.
    if (columns > 0 && columns + piece.bytes().size() > kFreeColumns) {
      Write(channel, record);
      record = Record();
      record.Text(" ").In(set);
      columns = 0;
    }
    record.Text(piece.bytes());
    columns += piece.bytes().size();
    previousWasText = value.isText;
  }
  Write(channel, record);
}

std::string Console::PathNote(std::string_view message, std::string_view dosPath, TextSet& set) {
  std::string note(message);
  std::string hostPath;
  // If the platform cannot give a host path, the note falls back to the DOS path. `set` is
  // assigned on both ways, so the caller can pass it on with the note.
  if (hostPaths_ && platform_.HostPath(dosPath, hostPath) == kStatusOk) {
    note.append(hostPath);
    set = TextSet::kHost;
  } else {
    note.append(dosPath);
    set = TextSet::kOwn;
  }
  return note;
}

void Console::AppendReason(std::string& note, TextSet set, std::string_view reason) {
  if (reason.empty()) return;
  note += " (";
  // A host path's note is host text: UTF-8 where the host's names are.
  if (set == TextSet::kHost && platform_.HostTextIsUtf8()) {
    AppendCp437AsUtf8(note, reason);
  } else {
    note.append(reason);
  }
  note += ')';
}

int Console::ReadLine(std::string& line) {
  LineState& state = Line(Channel::kConsoleDevice);
  // A held prompt keeps its line, so the answer is typed right behind it; any other open line is
  // ended before the read.
  if (state.lineOpen && !state.holdNext) Emit(Channel::kConsoleDevice, "\r\n");
  state.holdNext = false;
  if (failed_) return kStatusEndOfFile;
  const int status = platform_.ReadConsoleLine(line);
  // The line end typed with the input has closed the line, so the next record must not add
  // another.
  state.lineOpen = false;
  if (status == kStatusEndOfFile) {
    // No line end was typed behind the prompt: what follows starts on a
    // line of its own, and so does the shell's prompt.
    Emit(Channel::kConsoleDevice, "\r\n");
    return kStatusEndOfFile;
  }
  if (status != kStatusOk) {
    Failed(status, "READ", "CON");
    return kStatusEndOfFile;
  }
  // The carriage return goes first, so that a Ctrl-Z in front of it is still found at the end. On
  // that return `line` still holds the text and the Ctrl-Z.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty() && line.back() == '\x1A') return kStatusEndOfFile;
  return kStatusOk;
}

void Console::WriteRawLine(Channel channel, std::string_view text) {
  if (failed_) return;
  LineState& line = Line(channel);
  // Unlike EndLine, this ends a held line too, and the reset below drops the hold, so the next
  // record has its control character read again.
  if (line.lineOpen) Emit(channel, "\r\n");
  line = LineState();
  Emit(channel, text);
  Emit(channel, "\n");
}

void Console::EndLine(Channel channel) {
  if (failed_) return;
  LineState& line = Line(channel);
  if (!line.lineOpen || line.holdNext) return;
  Emit(channel, "\r\n");
  line.lineOpen = false;
}

void Console::Finish() {
  if (failed_) return;
  if (shared_) {
    if (lines_[0].lineOpen) Emit(Channel::kConsole, "\r\n");
  } else {
    if (lines_[0].lineOpen) Emit(Channel::kConsole, "\r\n");
    if (lines_[1].lineOpen) Emit(Channel::kConsoleDevice, "\r\n");
  }
  // With the states cleared, a second Finish writes no further line ends.
  lines_[0] = LineState();
  lines_[1] = LineState();
  // The line ends above may have failed themselves; the flush is then left out.
  if (failed_) return;
  const int status = platform_.FlushConsole();
  if (status != kStatusOk) Failed(status, "WRITE", "CON");
}

// Goes around Write so that its line end is written at once; the state reset keeps Finish from
// adding a second one.
void Console::WriteAbort() {
  LineState& line = Line(Channel::kConsole);
  if (line.lineOpen) Emit(Channel::kConsole, "\r\n");
  Emit(Channel::kConsole, " Abort\r\n");
  line = LineState();
}

void Console::Fatal(int status, std::string_view operation, std::string_view file) {
  if (failed_) return;
  // Set before reporting, so that a later failure returns above and the report appears once. The
  // report goes straight to standard error, as Emit would now drop it.
  failed_ = true;
  std::string report = "\r\nrun-time error F";
  report += std::to_string(status);
  report += ": ";
  report += operation;
  report += "(";
  report += file;
  report += ")\r\n- ";
  report += DescribeStatus(platform_, status);
  report += "\r\n";
  platform_.WriteStandardError(report);
}

std::string DescribeStatus(Platform& platform, int status) {
  switch (status) {
    case kStatusAccessDenied:
      return "Access denied";
    case kStatusFileExists:
      return "File exists";
    case kStatusNotFound:
      return "File not found";
    case kStatusTooManyFiles:
      return "Too many open files";
    case kStatusNoMemory:
      return "Not enough memory";
    default: {
      std::string text = platform.StatusText(status);
      if (text.empty()) text = "Input/output error";
      return text;
    }
  }
}

}  // namespace velor
