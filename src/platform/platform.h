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
#include <string>
#include <string_view>

namespace velor {

// Status values of file and console operations.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusEndOfFile = -1;
inline constexpr int kStatusAccessDenied = 6414;
inline constexpr int kStatusFileExists = 6415;
inline constexpr int kStatusNotFound = 6416;
inline constexpr int kStatusTooManyFiles = 6417;
inline constexpr int kStatusNoMemory = 6700;
// Any other failure is kStatusOtherBase or above.
inline constexpr int kStatusOtherBase = 6000;

// The two console channels: standard output, and the console device on
// which prompts, progress and some messages appear even when standard output
// is redirected.
enum class Channel { kConsole = 0, kConsoleDevice = 1 };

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
};

// Tells one directory from another however it is reached, through links
// too: the host's device and file number.
struct DirIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DirIdentity&) const = default;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Console -------------------------------------------------------------
  // Writes bytes to a channel. Returns 0 or the status of the failure.
  virtual int WriteConsole(Channel channel, std::string_view bytes) = 0;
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
  // file of that name (the file itself when `to` is a link to it). Returns 0
  // or a status; on failure both files are as they were.
  virtual int RenameFile(std::string_view from, std::string_view to) = 0;
  // Removes the file `path`; 0 or a status.
  virtual int RemoveFile(std::string_view path) = 0;

  // --- Directory search (one search at a time) -----------------------------
  // Starts a search: the last component of `pattern` is a DOS name pattern,
  // the rest the directory. Returns 0 with the first entry, or a failure.
  virtual int FindFirst(std::string_view pattern, FindRecord& record) = 0;
  // The next entry of the search in progress, or a failure at its end.
  virtual int FindNext(FindRecord& record) = 0;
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

  // The host's own path of the file or directory a DOS path names, as the
  // user would find it again (for reports and scripts). Returns 0, or
  // kStatusNotFound when the path leads nowhere.
  virtual int HostPath(std::string_view path, std::string& hostPath) = 0;

  // --- Process -------------------------------------------------------------
  // The DOS-style full path of the running program file.
  virtual std::string ProgramPath() = 0;
  // The local date.
  virtual void GetDate(int& year, int& month, int& day) = 0;
  // Obtains a work table of `bytes` bytes; nullptr with a nonzero `status`
  // when it cannot be had.
  virtual void* AllocateTable(std::size_t bytes, int& status) = 0;
  virtual void FreeTable(void* table) = 0;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_PLATFORM_H_
