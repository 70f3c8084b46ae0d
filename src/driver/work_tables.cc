/*
 * Requests each table's memory from the platform, makes its entries in place, and gives the memory
 * back in the destructor. A failed request does not stop the ones after it, so a null pointer can
 * stand beside good ones. The loaders rely on the capacity, which is set only after all requests
 * are done.
 */
#include "driver/work_tables.h"

#include <cstdint>
#include <memory>

namespace velor {

namespace {

// Obtains a table of `count` default-made entries; records a failure.
template <typename T>
T* ObtainTable(Platform& platform, int count, int code, int& failureCode, int& failureStatus) {
  int status = kStatusOk;
  void* memory = platform.AllocateTable(sizeof(T) * static_cast<std::size_t>(count), status);
  if (memory == nullptr) {
    failureCode = code;
    // A null result with an OK status still has to count as a failure, so it is reported as out of
    // memory.
    failureStatus = status != kStatusOk ? status : kStatusNoMemory;
    return nullptr;
  }
  T* table = static_cast<T*>(memory);
  // Default construction leaves plain integers without a value, so identifiers must be written
  // before they are read.
  std::uninitialized_default_construct_n(table, count);
  return table;
}

}  // namespace

bool WorkTables::Obtain(int& failureCode, int& status) {
  failureCode = 0;
  status = kStatusOk;
  dirList.entries = ObtainTable<DirPath>(platform_, kDirListCapacity, 1, failureCode, status);
  fontBuffer.names =
      ObtainTable<FixedText<16>>(platform_, kFontBufferCapacity, 2, failureCode, status);
  fontBuffer.ids =
      ObtainTable<std::uint16_t>(platform_, kFontBufferCapacity, 3, failureCode, status);
  fontDatabase.ids =
      ObtainTable<std::uint16_t>(platform_, kFontDatabaseCapacity, 11, failureCode, status);
  fontDatabase.names =
      ObtainTable<FixedText<17>>(platform_, kFontDatabaseCapacity, 12, failureCode, status);
  dirList.capacity = dirList.entries != nullptr ? kDirListCapacity : 0;
  // Both columns are needed: if only the names were obtained, capacity 0 makes LoadFontBuffer
  // store nothing.
  fontBuffer.capacity =
      fontBuffer.names != nullptr && fontBuffer.ids != nullptr ? kFontBufferCapacity : 0;
  fontDatabase.capacity =
      fontDatabase.names != nullptr && fontDatabase.ids != nullptr ? kFontDatabaseCapacity : 0;
  return failureCode == 0;
}

WorkTables::~WorkTables() {
  // The entries are trivially destructible fixed texts and integers (the
  // directory list's paths are its own string).
  if (dirList.entries != nullptr) platform_.FreeTable(dirList.entries);
  if (fontBuffer.names != nullptr) platform_.FreeTable(fontBuffer.names);
  if (fontBuffer.ids != nullptr) platform_.FreeTable(fontBuffer.ids);
  if (fontDatabase.ids != nullptr) platform_.FreeTable(fontDatabase.ids);
  if (fontDatabase.names != nullptr) platform_.FreeTable(fontDatabase.names);
}

}  // namespace velor
