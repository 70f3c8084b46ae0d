// ContainerPlatform shows disk images and archives as directories of the
// DOS view. It wraps the host platform and hands every call on to it,
// except where a DOS path passes through a regular file whose content is a
// container (a FAT volume, an MBR disk, a fixed VHD, an archive where the
// build reads archives): there the directory search lists the container's
// entries under DOS names, the file calls read an entry, and writes are
// refused. A disk with one FAT partition is that partition; a disk with
// several shows them as directories P1, P2, ... in table order. Containers
// inside containers are entered to a depth of three counting the outermost.
//
// A path that passes through a container is always entered. In a listing
// of a host directory a container file shows as a directory only when it
// was named (EnterNamed, or a FindHostEntry call for it) or every container
// is entered (SetEnterAll, the --archives switch).
#ifndef VELOR_CONTAINERS_CONTAINER_PLATFORM_H_
#define VELOR_CONTAINERS_CONTAINER_PLATFORM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velor {

class ArchiveLibrary;

namespace containers {
struct HostFiles;
struct Mount;
struct Node;
struct OpenEntry;
}  // namespace containers

// Handles of entries start here, far from the host's descriptors and from
// the handles of files the host holds read ahead.
inline constexpr int kContainerHandleBase = 1 << 28;

class ContainerPlatform final : public Platform {
 public:
  explicit ContainerPlatform(Platform& host);
#ifdef VELOR_HAVE_ARCHIVE
  // Loads libarchive by `archiveLibrary`, the loader's name for it, when
  // it first opens an archive.
  ContainerPlatform(Platform& host, const char* archiveLibrary);
#endif
  ~ContainerPlatform() override;

  // Every container file of a listing shows as a directory (--archives).
  void SetEnterAll(bool on) { enterAll_ = on; }

  int WriteConsole(Channel channel, std::string_view bytes) override {
    return host_.WriteConsole(channel, bytes);
  }
  int WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) override {
    return host_.WriteConsoleText(channel, bytes, set);
  }
  bool IsTerminal(Channel channel) override { return host_.IsTerminal(channel); }
  int TerminalColumns(Channel channel) override { return host_.TerminalColumns(channel); }
  void SetUtf8Output(bool on) override { host_.SetUtf8Output(on); }
  std::string StatusText(int status) override;
  bool ChannelsShareLine() override { return host_.ChannelsShareLine(); }
  int FlushConsole() override { return host_.FlushConsole(); }
  int ReadConsoleLine(std::string& line) override { return host_.ReadConsoleLine(line); }
  int ReadKeyByte() override { return host_.ReadKeyByte(); }
  void WriteStandardError(std::string_view bytes) override { host_.WriteStandardError(bytes); }

  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override;
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override;
  int WriteFile(int handle, const void* data, std::size_t size) override;
  int SeekFile(int handle, std::int64_t offset) override;
  int FileSize(int handle, std::uint64_t& size) override;
  int TruncateFile(int handle) override;
  int CloseFile(int handle) override;
  int RenameFile(std::string_view from, std::string_view to) override {
    return host_.RenameFile(from, to);
  }
  int RemoveFile(std::string_view path) override { return host_.RemoveFile(path); }
  int ReplaceFile(std::string_view path, std::string_view temporaryName,
                  std::string_view content) override {
    return host_.ReplaceFile(path, temporaryName, content);
  }
  int MakeHostDirectory(std::string_view hostPath) override {
    return host_.MakeHostDirectory(hostPath);
  }
  int WriteNewHostFile(std::string_view hostPath, std::string_view temporaryName,
                       std::string_view content) override {
    return host_.WriteNewHostFile(hostPath, temporaryName, content);
  }
  int HostDirectoryIdentity(std::string_view hostPath, DirIdentity& identity) override {
    return host_.HostDirectoryIdentity(hostPath, identity);
  }

  void ExpectRead(std::string_view path) override;
  std::uint8_t* HeldContent(int handle, std::size_t& size, int& status) override;
  void SetContentDigester(ContentDigester digester) override { host_.SetContentDigester(digester); }
  const ContentDigest* HeldDigest(int handle) override;

  int FindFirst(std::string_view pattern, FindRecord& record) override;
  int FindNext(FindRecord& record) override;
  int FindFirstNames(std::string_view pattern, FindRecord& record) override;
  int DirectoryIdentity(std::string_view path, DirIdentity& identity) override;
  void GetCurrentDirectory(std::string& drive, std::string& directory) override {
    host_.GetCurrentDirectory(drive, directory);
  }
  bool HostRootHasEntry(std::string_view name) override { return host_.HostRootHasEntry(name); }
  int FindHostEntry(std::string_view path, HostEntry& entry) override;
  int DosForm(std::string_view path, std::string& dosPath) override;
  bool HostTextIsUtf8() override { return host_.HostTextIsUtf8(); }
  int HostPath(std::string_view path, std::string& hostPath) override;
  int ContainerChain(std::string_view path, std::vector<std::string>& chain) override;

  std::string ProgramPath() override { return host_.ProgramPath(); }
  std::string SettingsDirectory(std::string_view programDirectory,
                                std::string_view fileName) override {
    return host_.SettingsDirectory(programDirectory, fileName);
  }
  std::string ExpandHome(std::string_view path) override { return host_.ExpandHome(path); }
  std::string DataDirectory(std::string_view programDirectory, std::string_view fileName) override {
    return host_.DataDirectory(programDirectory, fileName);
  }
  std::vector<std::string> DataPlaces(std::string_view programDirectory,
                                      std::string_view fileName) override {
    return host_.DataPlaces(programDirectory, fileName);
  }
  void GetDate(int& year, int& month, int& day) override { host_.GetDate(year, month, day); }
  void* AllocateTable(std::size_t bytes, int& status) override {
    return host_.AllocateTable(bytes, status);
  }
  void FreeTable(void* table) override { host_.FreeTable(table); }

 private:
  // Where a path leads inside a container: the node, and the chain of
  // mounts it passed, outermost first.
  struct Place {
    containers::Node* node = nullptr;
    std::vector<containers::Mount*> chain;
    std::vector<containers::Node*> nodes;  // from the outermost mount's root down
  };
  // 0 with `place` when `path` leads into a container; kStatusNotFound
  // when it does not pass through one; another status when the container
  // cannot be read there.
  int Resolve(std::string_view path, Place& place);
  // The mount of the host file `dosPath` (its DOS form), made on first use;
  // nullptr when the file is no container (`status` says why not).
  containers::Mount* HostMount(const std::string& dosPath, int& status);
  bool IsContainerFile(const std::string& dosPath);
  void MarkContainers(FindRecord& record);
  int ListPlace(Place& place, std::string_view pattern, FindRecord& record);
  // Moves `place` from a container file to the root of what it holds;
  // false when it is a file and no container.
  bool EnterDirectory(Place& place);
  // True when `path` goes through a container mounted before.
  bool UnderMount(std::string_view path);
  int StartSearch(std::string_view pattern, FindRecord& record, bool names);
  int NextListed(FindRecord& record);
  std::string HostPathOfMount(const containers::Mount& mount);

  Platform& host_;
#ifdef VELOR_HAVE_ARCHIVE
  // Loaded when an archive is first opened; declared before the mounts,
  // whose readers call it until they go.
  std::unique_ptr<ArchiveLibrary> archiveLibrary_;
#endif
  bool enterAll_ = false;
  // The host files of the mounts that hold a descriptor; declared before
  // the mounts, which leave it when they go.
  std::unique_ptr<containers::HostFiles> hostFiles_;
  std::map<std::string, std::unique_ptr<containers::Mount>> mounts_;  // by DOS path
  // Upper-cased full paths that lead to a mount, as they were met.
  std::map<std::string, containers::Mount*> aliases_;
  std::map<std::string, bool> probed_;  // DOS path of a host file: a container?
  std::set<std::string> named_;
  std::map<int, std::unique_ptr<containers::OpenEntry>> open_;
  int nextHandle_ = kContainerHandleBase;
  std::uint64_t nextIdentity_ = 1;
  std::uint64_t nextDevice_ = 0;
  // The search in progress: a host search (searchDirectory_ its canonical
  // directory, for marking containers), or a listing of a container.
  bool inContainer_ = false;
  std::string searchDirectory_;
  bool searchKnown_ = false;
  std::vector<FindRecord> listed_;
  std::size_t listedNext_ = 0;
};

}  // namespace velor

#endif  // VELOR_CONTAINERS_CONTAINER_PLATFORM_H_
