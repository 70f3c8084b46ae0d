// WindowsPlatform implements Platform on Windows with the system's wide
// character services.
//
// Drives are the system's own: the current drive and each drive's current
// directory come from the process, and "\" and "/" both separate. A file
// appears under the volume's 8.3 short name; where the volume has none, a
// name that code page 437 spells as an 8.3 name appears as that name, and
// every other name under a stable alias (see dos_names.h), accepted back
// wherever a path is searched or opened. A directory lists "." and ".."
// (except at a root) and then its entries, by DOS name where it is the
// entry's own and by upper-cased host name where it is a short name or an
// alias (so that long names come in the order a user reads them), with the DOS
// attributes and the last-write time in local time, packed as DOS packs it.
//
// Console: standard output is the console channel; the console device is
// CONOUT$ when the process has a console, else standard error. On a console
// the code page 437 bytes appear as the characters they stand for, whatever
// the console's code page; redirected output gets the bytes unchanged, and
// is collected and written before anything goes to the other channel and
// before every console read. Keys come from the console input without echo
// (Ctrl-C arrives as 3, an extended key as 0 and its scan code); redirected
// input gives its bytes as keys and lines.
//
// Files the walk announces (ExpectRead) are opened and read ahead on up to
// three threads of their own (see read_ahead.h), each by its whole path,
// and opened from memory when their turn comes.
//
// The settings file lives beside the program unless that directory takes
// no new files (Program Files): then in %APPDATA%\velor\. The settings file
// is replaced through a temporary file and MoveFileExW, in one step.
#ifndef VELOR_PLATFORM_WINDOWS_PLATFORM_H_
#define VELOR_PLATFORM_WINDOWS_PLATFORM_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velor {

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform();
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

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
  std::string ExpandHome(std::string_view path) override;
  std::string DataDirectory(std::string_view programDirectory, std::string_view fileName) override;
  void GetDate(int& year, int& month, int& day) override;
  void* AllocateTable(std::size_t bytes, int& status) override;
  void FreeTable(void* table) override;

  // The DOS path ("C:\PROGRA~1\VELOR") of a Windows path.
  std::string DosPathOf(const std::wstring& hostPath);

  // Files announced with ExpectRead are read ahead on up to `threads`
  // threads besides the calling one; 0 reads nothing ahead. By default one
  // fewer than the processors, at most three.
  void SetReadAheadThreads(unsigned threads);

 protected:
  // True when files can be created in `directory` (the program's).
  virtual bool DirectoryWritable(const std::wstring& directory);
  // The directory that holds the settings when the program's directory
  // cannot be written: %APPDATA%\velor; empty when there is none.
  virtual std::wstring SettingsFallbackDirectory();

 private:
  struct Impl;
  int WriteChannel(Channel channel, std::string_view bytes, bool text, TextSet set);
  // Opens the file read ahead into `slot`; 0 or a status.
  int OpenReadAhead(int slot, int& handle);
  // The slot of the reading ahead behind `handle`, or -1 for a handle of
  // an open file.
  int HeldSlot(int handle) const;
  std::unique_ptr<Impl> impl_;
};

// The program's arguments from the Windows command line, in code page 437.
// An argument that code page 437 cannot spell and that names an existing
// file or directory becomes its DOS path; in any other, every character the
// code page lacks becomes "|", which no file name holds.
std::vector<std::string> WindowsArguments();

}  // namespace velor

#endif  // VELOR_PLATFORM_WINDOWS_PLATFORM_H_
