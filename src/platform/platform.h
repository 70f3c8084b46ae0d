// Platform is the operating system as the rest of the program sees it: the
// two console channels and console input, keys, files, the directory search,
// the current directory, the date, the program's own path and the work
// tables. It is handed to every operation that needs one of these services;
// nothing else talks to the operating system. PosixPlatform is the real
// implementation; tests derive from it to script keys and console input, fix
// the date or refuse a table request, and run the whole program against a
// temporary directory.
//
// Paths handed to the platform are DOS-style paths ("C:\GEOWORKS\FONTBUF.",
// "\DOCS", "LETTER.000"); "\" and "/" both separate components, and the
// platform maps them onto the host file system.
#ifndef VELOR_PLATFORM_PLATFORM_H_
#define VELOR_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace velor {

// Writable bytes behind the content of a file the platform holds in memory
// (Platform::HeldContent).
inline constexpr std::size_t kHeldPadding = 256;

// What a caller's digester made of a file's content on the thread that
// read it ahead: `tag` says what the digester took the content for (0:
// nothing of its kind, nothing found), `words` what it found in it; a
// digester that reads the content more deeply says in `deepState` how far
// it came (0: not at all, else its own codes), with the status and words
// of that reading. The storage is reused from file to file.
struct ContentDigest {
  int tag = 0;
  std::vector<std::uint16_t> words;
  int deepState = 0;
  int deepStatus = 0;
  std::vector<std::uint16_t> deepWords;
};

// Working memory a digester keeps on one thread from file to file: each
// thread that digests holds one, made by the digester on its first file.
class DigestRoom {
 public:
  virtual ~DigestRoom() = default;
};

// Work on a file's content that may run on any thread, for a file the
// platform read whole and to its end ahead of its open: `data` holds
// `size` bytes with kHeldPadding writable bytes behind them, which it may
// change meanwhile but must leave as it found them; it touches nothing but
// its arguments and `room`, the calling thread's own.
using ContentDigester = void (*)(std::uint8_t* data, std::size_t size,
                                 std::unique_ptr<DigestRoom>& room, ContentDigest& out);

// The two console channels: standard output, and the console device on
// which prompts, progress and some messages appear even when standard output
// is redirected.
enum class Channel { kConsole = 0, kConsoleDevice = 1 };

// The character set of a text a record shows. Every set shows as the
// characters it stands for; the program's own texts may hold a TAB that
// reaches the output as a TAB, every other text shows its TAB as the code
// page character for it.
enum class TextSet {
  kOwn,    // the program's own texts, code page 437
  kCp437,  // names from files (font names), code page 437
  kGeos,   // text in the GeoWorks character set (a document's long name)
  kHost,   // host names and paths, UTF-8 where host text is UTF-8
};

// How a file is opened: it must exist (kOld), it must not exist and is
// created (kNew), or it is opened when it exists and created empty otherwise
// (kUnknown).
enum class OpenStatus { kOld, kNew, kUnknown };
enum class Access { kRead, kWrite, kReadWrite };

// One entry as the directory search delivers it, laid out as the DOS disk
// transfer area holds it.
struct FindRecord {
  std::uint8_t attributes = 0;  // 0x01 read-only, 0x02 hidden, 0x10 directory, 0x20 archive
  std::uint16_t time = 0;       // packed DOS time
  std::uint16_t date = 0;       // packed DOS date
  std::uint32_t size = 0;       // bytes, held at 0xFFFFFFFF for larger files
  char name[13] = {};           // DOS name "BASE.EXT", NUL-terminated
  // The name the listing orders the entry by when it is not its DOS name:
  // the upper-cased host name of an entry listed under an alias (see
  // dosnames::OrderName); empty otherwise. It views the platform's own
  // text and is valid until the next call of the search.
  std::string_view orderName;
};

// Tells one directory from another however it is reached, through links
// too: the host's device and file number.
struct DirIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DirIdentity&) const = default;
};

// What a host name names: an entry of a directory, seen through the DOS
// view.
struct HostEntry {
  bool directory = false;    // a directory; otherwise a file
  std::string dosDirectory;  // the DOS path of the directory that holds it, ending in "\"
  std::string dosName;       // its DOS name there
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Console -------------------------------------------------------------
  // Writes bytes to a channel. Returns 0 or the status of the failure.
  virtual int WriteConsole(Channel channel, std::string_view bytes) = 0;
  // Writes the text of a record, which may hold bytes from outside the
  // program (a document's names), in the character set `set`: converted to
  // UTF-8 where the channel gets UTF-8, else to code page 437 (the nearest
  // character, or "?", where the code page has none). On a terminal and in
  // UTF-8 output every control byte (TAB too, but in the program's own
  // texts) shows as the code page 437 character it stands for (0x1B as an
  // arrow to the left, 0x07 as a bullet, NUL as a blank), and on a terminal
  // that is not UTF-8 the bytes that open an 8-bit control sequence show as
  // "?", so that no text can drive the terminal.
  virtual int WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) = 0;
  // True when the channel is a terminal (someone can see a pause there).
  virtual bool IsTerminal(Channel channel) = 0;
  // The width of the channel's terminal in columns; 80 when unknown.
  virtual int TerminalColumns(Channel channel) = 0;
  // UTF-8 output on request: every channel then gets UTF-8; a channel that
  // is no terminal also gets LF line ends and lines without trailing
  // blanks.
  virtual void SetUtf8Output(bool on) = 0;
  // The host's own description of a failure status that is none of the
  // named ones ("No space left on device"); empty when it has none.
  virtual std::string StatusText(int status) = 0;
  // True when both channels end on the same screen, so that they share one
  // line state.
  virtual bool ChannelsShareLine() = 0;
  // Writes whatever the platform holds back; 0 or the status of the failure.
  virtual int FlushConsole() = 0;
  // Reads one line of console input (standard input) without its line end.
  // Returns 0, kStatusEndOfFile at the end of the input, or a failure status.
  virtual int ReadConsoleLine(std::string& line) = 0;
  // Reads the next byte of key input, without echo, as DOS direct console
  // input delivers it: an extended key arrives as 0 followed by its scan
  // code. Returns the byte (0 to 255) or -1 at the end of the input.
  virtual int ReadKeyByte() = 0;
  // Writes bytes to the standard error handle.
  virtual void WriteStandardError(std::string_view bytes) = 0;

  // --- Files ---------------------------------------------------------------
  // Each returns 0 or a status; `handle` is valid after a successful open.
  virtual int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) = 0;
  // Reads up to `size` bytes; `got` is 0 at the end of the file.
  virtual int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) = 0;
  virtual int WriteFile(int handle, const void* data, std::size_t size) = 0;
  virtual int SeekFile(int handle, std::int64_t offset) = 0;
  // The size in bytes of the open file.
  virtual int FileSize(int handle, std::uint64_t& size) = 0;
  // Cuts the file off at its current position.
  virtual int TruncateFile(int handle) = 0;
  virtual int CloseFile(int handle) = 0;
  // Gives the closed file `from` the name `to` in one step, replacing the
  // file of that name (the file itself when `to` is a link to it), and makes
  // the change safe to disk. Returns 0 or a status; on failure both files
  // are as they were.
  virtual int RenameFile(std::string_view from, std::string_view to) = 0;
  // Removes the file `path`; 0 or a status.
  virtual int RemoveFile(std::string_view path) = 0;
  // Replaces the whole content of the file `path` (of the file it leads to,
  // when it is a link, keeping that file's permission bits) by `content`
  // in one step: the content goes into a new file `temporaryName` beside
  // it, which is made safe to disk and then takes its place, so that a
  // failure at any point leaves the old content whole. A leftover
  // `temporaryName` is removed first only when it is a regular file of the
  // user's own; anything else there (a link above all) gives
  // kStatusFileExists and nothing is written. kStatusAccessDenied: the
  // directory takes no new file. 0 or a status.
  virtual int ReplaceFile(std::string_view path, std::string_view temporaryName,
                          std::string_view content) = 0;

  // --- Copies of documents (host paths) -------------------------------------
  // These take the host's own paths, as the user gave them, since the
  // directory of the copies may not exist yet.
  // Makes the directory `hostPath` when it is missing; 0 also when it is a
  // directory already. kStatusFileExists: something else has that name.
  virtual int MakeHostDirectory(std::string_view hostPath) = 0;
  // Writes `content` as the new file `hostPath`: into `temporaryName` in
  // the same directory, made safe to disk, then given the name in one step
  // that never replaces anything of that name (kStatusFileExists then, a
  // link included). A leftover `temporaryName` is removed first only when
  // it is a regular file of the user's own. On any failure no file of
  // either name is left behind by this call. 0 or a status.
  virtual int WriteNewHostFile(std::string_view hostPath, std::string_view temporaryName,
                               std::string_view content) = 0;
  // The identity of the directory the host path names (links followed).
  // 0, or kStatusNotFound when it names no directory.
  virtual int HostDirectoryIdentity(std::string_view hostPath, DirIdentity& identity) = 0;

  // --- Reading ahead (a platform may do without: these do nothing) ---------
  // Tells the platform that the file `path` will soon be opened with
  // OpenStatus::kOld and Access::kRead under exactly this path, after the
  // files announced before it, so that it may open and read it ahead
  // meanwhile. Opening a file announced later drops the earlier ones that
  // were not opened. What an open of the file returns does not change.
  virtual void ExpectRead(std::string_view path) { (void)path; }
  // When the platform holds the whole content of the file open as `handle`
  // in memory: its bytes, `size` of them, the caller's to read and to change
  // until the file is closed, with kHeldPadding more writable bytes behind
  // them; `status` is that of the read that ended the content early (0
  // when the file was read to its end). nullptr when it does not hold it.
  virtual std::uint8_t* HeldContent(int handle, std::size_t& size, int& status) {
    (void)handle;
    size = 0;
    status = kStatusOk;
    return nullptr;
  }
  // Has `digester` run on the content of every file read ahead from now
  // on, where it was read (nullptr: none).
  virtual void SetContentDigester(ContentDigester digester) { (void)digester; }
  // What the digester made of the content held for `handle`, or nullptr
  // when it did not run on it.
  virtual const ContentDigest* HeldDigest(int handle) {
    (void)handle;
    return nullptr;
  }

  // --- Directory search (one search at a time) -----------------------------
  // Starts a search: the last component of `pattern` is a DOS name pattern,
  // the rest the directory. Returns 0 with the first entry, or a failure.
  virtual int FindFirst(std::string_view pattern, FindRecord& record) = 0;
  // The next entry of the search in progress, or a failure at its end.
  virtual int FindNext(FindRecord& record) = 0;
  // As FindFirst, for a search that needs no more of a regular file than
  // its name: such a file may then be delivered without a look at it, its
  // date, time and size 0 and its read-only bit clear (a file that is gone
  // meanwhile may still be delivered). A directory may likewise come
  // without a look, its date and time 0; everything else comes as from
  // FindFirst. By default the same as FindFirst.
  virtual int FindFirstNames(std::string_view pattern, FindRecord& record) {
    return FindFirst(pattern, record);
  }
  // The identity of the directory that `path` names, so that a directory
  // reached a second time through a link can be recognised. Returns 0, or
  // kStatusNotFound when `path` names no directory. Does not disturb the
  // search in progress.
  virtual int DirectoryIdentity(std::string_view path, DirIdentity& identity) = 0;
  // The default drive ("C:") and its current directory without the leading
  // "\" (empty at the root).
  virtual void GetCurrentDirectory(std::string& drive, std::string& directory) = 0;
  // True when the host's root directory holds an entry named exactly
  // `name` (case included), so that a host path such as /home/alice/geos can
  // be told from a switch.
  virtual bool HostRootHasEntry(std::string_view name) = 0;

  // When the last component of `path` is exactly the host name of an entry
  // (any length, blanks and bytes from 0x80 up included) of the directory
  // the rest of `path` names: 0 with `entry` filled. Otherwise
  // kStatusNotFound. Devices, FIFOs and sockets are no such entries.
  virtual int FindHostEntry(std::string_view path, HostEntry& entry) = 0;
  // The path in the DOS view's form ("C:\DOCS\LETTER.000"): every
  // component under the name the directory search shows, however `path`
  // spells it. 0, or kStatusNotFound when the path leads nowhere.
  virtual int DosForm(std::string_view path, std::string& dosPath) = 0;
  // True when text from the host (arguments, typed answers, names) is
  // UTF-8, as the locale's character set tells.
  virtual bool HostTextIsUtf8() = 0;

  // The host's own path of the file or directory a DOS path names, as the
  // user would find it again (for reports and scripts). Returns 0, or
  // kStatusNotFound when the path leads nowhere.
  virtual int HostPath(std::string_view path, std::string& hostPath) = 0;
  // The host paths of the disk images and archives `path` lies in,
  // outermost first; empty for a path outside them. 0 or a status.
  virtual int ContainerChain(std::string_view path, std::vector<std::string>& chain) {
    (void)path;
    chain.clear();
    return kStatusOk;
  }

  // --- Process -------------------------------------------------------------
  // The DOS-style full path of the running program file.
  virtual std::string ProgramPath() = 0;
  // The directory (a DOS path ending in "\") that holds the settings file
  // `fileName`: the user's own settings directory, made when missing, for
  // an installed copy (one whose data lies in the installation's data
  // directory rather than beside it); for any other copy the program's
  // directory when the file is there or the directory takes new files, else
  // the user's own settings directory.
  virtual std::string SettingsDirectory(std::string_view programDirectory,
                                        std::string_view fileName) = 0;
  // `path` with a leading "~/" (or a "~" alone) standing for the user's
  // home directory, as a shell reads it; any other path as it is.
  virtual std::string ExpandHome(std::string_view path) = 0;
  // The directory (a DOS path ending in "\") that holds the data file
  // `fileName`: the program's directory when the file is there, else the
  // installation's data directory when it is there, else the program's
  // directory.
  virtual std::string DataDirectory(std::string_view programDirectory,
                                    std::string_view fileName) = 0;
  // Every directory (DOS paths ending in "\") DataDirectory looks into for
  // `fileName`, in its order, so that a missing file can be said to be
  // missing there. By default the program's directory alone.
  virtual std::vector<std::string> DataPlaces(std::string_view programDirectory,
                                              std::string_view fileName) {
    (void)fileName;
    return {std::string(programDirectory)};
  }
  // The local date.
  virtual void GetDate(int& year, int& month, int& day) = 0;
  // Obtains a work table of `bytes` bytes; nullptr with a nonzero `status`
  // when it cannot be had.
  virtual void* AllocateTable(std::size_t bytes, int& status) = 0;
  virtual void FreeTable(void* table) = 0;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_PLATFORM_H_
