/*
 * Answers directory searches and path queries by handing them to view_, with a single retry in the
 * two searches that start a listing when descriptors run out; HostRootHasEntry instead asks the
 * system directly.
 */
#include <sys/stat.h>

#include "platform/posix_detail.h"

namespace velor {

int PosixPlatform::FindFirst(std::string_view pattern, FindRecord& record) {
  int status = view_.FindFirst(pattern, record);
  // The directory could not be opened for want of a descriptor: those the
  // reading ahead holds for files to come are given up for it.
  if (status == kStatusTooManyFiles && readAhead_ != nullptr) {
    ReleaseReadAheadDescriptors();
    // Tried once more only: if descriptors are still short, that status goes back to the caller.
    status = view_.FindFirst(pattern, record);
  }
  return status;
}

int PosixPlatform::FindFirstNames(std::string_view pattern, FindRecord& record) {
  int status = view_.FindFirst(pattern, record, false);
  if (status == kStatusTooManyFiles && readAhead_ != nullptr) {
    ReleaseReadAheadDescriptors();
    status = view_.FindFirst(pattern, record, false);
  }
  return status;
}

int PosixPlatform::FindNext(FindRecord& record) { return view_.FindNext(record); }

int PosixPlatform::DirectoryIdentity(std::string_view path, DirIdentity& identity) {
  return view_.DirectoryIdentity(path, identity);
}

void PosixPlatform::GetCurrentDirectory(std::string& drive, std::string& directory) {
  view_.GetCurrentDirectory(drive, directory);
}

bool PosixPlatform::HostRootHasEntry(std::string_view name) {
  // The name must be one component: "a/b" would be looked up below the root, and c_str() would end
  // the path at an embedded NUL.
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string path(1, '/');
  path.append(name);
  struct stat info;
  // lstat does not follow a link, so a dangling one still counts as an entry; any error gives
  // false.
  return ::lstat(path.c_str(), &info) == 0;
}

int PosixPlatform::FindHostEntry(std::string_view path, HostEntry& entry) {
  return view_.FindHostEntry(path, entry);
}

int PosixPlatform::DosForm(std::string_view path, std::string& dosPath) {
  return view_.DosForm(path, dosPath);
}

}  // namespace velor
