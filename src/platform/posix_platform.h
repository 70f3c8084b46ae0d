// PosixPlatform implements Platform on a POSIX system.
//
// Console: the console is standard output; the console device is the
// controlling terminal (/dev/tty) when it can be opened for writing, else
// standard error. Text is code page 437: bytes written to a terminal whose
// locale character set is UTF-8 are shown as the code page 437 characters
// they stand for; bytes to files and pipes stay as they are (UTF-8 with LF
// line ends on request). On a terminal, control bytes in the text of a
// record show as characters. Output to a file or pipe is collected and
// written in large pieces, but it is always written before anything goes to
// the other channel and before every console read, so the order is as if
// nothing were buffered. Standard descriptors that are closed at start get
// /dev/null, so that no file takes their place; a closed standard output
// makes every console write fail.
//
// The settings file lives beside the program unless that directory is not
// the user's: then in $XDG_CONFIG_HOME/velor (by default ~/.config/velor).
// The font database is looked for beside the program, then in
// <prefix>/share/velor for a program installed in <prefix>/bin.
//
// Files and the directory search see the host file system through the DOS
// view of DosView: the host root is drive C:, names are matched without
// regard to case, and names that are no DOS names appear under aliases.
// Only regular files are opened; a directory, a FIFO or a device is refused
// as access denied.
#ifndef VELOR_PLATFORM_POSIX_PLATFORM_H_
#define VELOR_PLATFORM_POSIX_PLATFORM_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/dos_view.h"
#include "platform/key_input.h"
#include "platform/platform.h"
#include "platform/posix_read_ahead.h"

namespace velor {

class PosixPlatform : public Platform {
 public:
  // Uses the process's working directory, standard handles and terminal.
  PosixPlatform();
  // As above, with `workingDirectory` (a host path) as the current directory.
  explicit PosixPlatform(const std::string& workingDirectory);
  ~PosixPlatform() override;

  int WriteConsole(Channel channel, std::string_view bytes) override;
  int WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) override;
  bool IsTerminal(Channel channel) override;
  int TerminalColumns(Channel channel) override;
  void SetUtf8Output(bool on) override;
  std::string StatusText(int status) override;
  bool ChannelsShareLine() override;
  int FlushConsole() override;
  int ReadConsoleLine(std::string& line) override;
  int ReadKeyByte() override;
  void WriteStandardError(std::string_view bytes) override;

  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override;
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override;
  int WriteFile(int handle, const void* data, std::size_t size) override;
  int SeekFile(int handle, std::int64_t offset) override;
  int FileSize(int handle, std::uint64_t& size) override;
  int TruncateFile(int handle) override;
  int CloseFile(int handle) override;
  int RenameFile(std::string_view from, std::string_view to) override;
  int RemoveFile(std::string_view path) override;
  int ReplaceFile(std::string_view path, std::string_view temporaryName,
                  std::string_view content) override;
  int MakeHostDirectory(std::string_view hostPath) override;
  int WriteNewHostFile(std::string_view hostPath, std::string_view temporaryName,
                       std::string_view content) override;
  int HostDirectoryIdentity(std::string_view hostPath, DirIdentity& identity) override;
  void ExpectRead(std::string_view path) override;
  std::uint8_t* HeldContent(int handle, std::size_t& size, int& status) override;
  void SetContentDigester(ContentDigester digester) override;
  const ContentDigest* HeldDigest(int handle) override;

  int FindFirst(std::string_view pattern, FindRecord& record) override;
  int FindNext(FindRecord& record) override;
  int FindFirstNames(std::string_view pattern, FindRecord& record) override;
  int DirectoryIdentity(std::string_view path, DirIdentity& identity) override;
  void GetCurrentDirectory(std::string& drive, std::string& directory) override;
  bool HostRootHasEntry(std::string_view name) override;
  int HostPath(std::string_view path, std::string& hostPath) override;
  int FindHostEntry(std::string_view path, HostEntry& entry) override;
  int DosForm(std::string_view path, std::string& dosPath) override;
  bool HostTextIsUtf8() override;

  std::string ProgramPath() override;
  std::string SettingsDirectory(std::string_view programDirectory,
                                std::string_view fileName) override;
  std::string DataDirectory(std::string_view programDirectory, std::string_view fileName) override;
  std::vector<std::string> DataPlaces(std::string_view programDirectory,
                                      std::string_view fileName) override;
  std::string ExpandHome(std::string_view path) override;
  void GetDate(int& year, int& month, int& day) override;
  void* AllocateTable(std::size_t bytes, int& status) override;
  void FreeTable(void* table) override;

  DosView& dosView() { return view_; }

  // Files announced with ExpectRead are read ahead on up to `threads`
  // threads besides the calling one; 0 reads nothing ahead. By default one
  // fewer than the processors, at most three.
  void SetReadAheadThreads(unsigned threads);

 private:
  struct Output;  // one console channel's descriptor, buffer and code page

  // The host path of the DOS path of a file; 0 or a status.
  int HostFileOf(std::string_view path, std::string& host);
  // Opens the file read ahead into `slot` of readAhead_; 0 or a status.
  int OpenReadAhead(int slot, int& handle);
  // Opens the host file of `path` (OpenFile without the reading ahead);
  // with `mayRelease` an open that finds no free descriptor is tried once
  // more after the reading ahead has given up its descriptors.
  int OpenHostFile(std::string_view path, OpenStatus status, Access access, int& handle,
                   bool mayRelease);
  // Takes `fd`, just opened for the host file `host`, as the handle of an
  // open file when it is a regular file (closing it when not).
  int TakeOpened(int fd, const std::string& host, OpenStatus status, Access access, int& handle);
  // Gives up the descriptors the reading ahead holds for files not yet
  // opened (they are opened in their turn), for an open that found none.
  void ReleaseReadAheadDescriptors();
  // The slot of readAhead_ behind `handle`, or -1 for a handle of the host.
  int HeldSlot(int handle) const;
  // Writes to one channel; `text` marks the text of a record.
  int WriteChannel(Channel channel, std::string_view bytes, bool text, TextSet set);
  int WriteTo(Output& out, std::string_view bytes, bool text, TextSet set);
  int FlushOutput(Output& out);

  DosView view_;
  // The host path of the file being opened, kept so that its room serves
  // the next open.
  std::string openHost_;
  KeyInput keys_;
  std::unique_ptr<Output> console_;
  std::unique_ptr<Output> device_;
  bool share_line_ = false;
  bool host_utf8_ = false;
  int tty_fd_ = -1;
  // The file last opened and its size then, until it is written or closed.
  int sizedHandle_ = -1;
  std::uint64_t sizeAtOpen_ = 0;
  // Reading ahead: the threads it may use, the reader (made with the first
  // announcement) and the digester it runs, the read position of each file
  // open from memory, and room for a host path.
  unsigned readAheadThreads_ = 0;
  std::unique_ptr<ReadAhead> readAhead_;
  ContentDigester digester_ = nullptr;
  std::vector<std::uint64_t> heldPositions_;
  std::string aheadHost_;
};

// Maps an errno value onto the status values of file operations.
int StatusFromErrno(int error);

}  // namespace velor

#endif  // VELOR_PLATFORM_POSIX_PLATFORM_H_
