/*
 * Wraps the platform's directory calls: each search call fetches one record and unpacks it into
 * the caller's entry, and the caller's flag chooses between starting and continuing.
 */
#include "search/dir_entry.h"

#include <cstring>
#include <string>

namespace velor {

void FindDirEntry(Platform& platform, std::string_view path, bool& first, bool& atEnd,
                  DirEntry& entry, int* status, bool namesOnly) {
  const std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) {
    path = path.substr(0, nul);
  } else {
    path = TrimRight(path);
  }
  FindRecord record;
  // Continuing passes neither the path nor the last record, so the platform itself holds the
  // search position.
  const int result = !first      ? platform.FindNext(record)
                     : namesOnly ? platform.FindFirstNames(path, record)
                                 : platform.FindFirst(path, record);
  if (status != nullptr) *status = result;
  if (result != kStatusOk) {
    atEnd = true;
    return;
  }
  first = false;
  atEnd = false;
  // The length is capped at 12, so a full name such as "ABCDEFGH.GEO" is taken without looking for
  // a NUL behind it.
  entry.name.FromSystem(std::string_view(record.name, strnlen(record.name, 12)));
  entry.date = record.date;
  entry.time = record.time;
  entry.attributes = record.attributes;
  entry.size = record.size;
  entry.orderName.assign(record.orderName);
  entry.isDirectory = (record.attributes & 0x10) != 0 ? 1 : 0;
}

void GetCurrentDirectory(Platform& platform, FixedText<2>& drive, PathText& directory) {
  std::string d;
  std::string dir;
  platform.GetCurrentDirectory(d, dir);
  drive.Set(d);
  directory.FromSystem(dir);
}

}  // namespace velor
