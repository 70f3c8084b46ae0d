/*
 * Reads the database file into two parallel arrays, where an identifier and its name share one
 * index. LoadFontDatabase empties the table, opens the file and hands each line to TakeLine, which
 * checks the columns, calls Grow when the arrays are full and appends. The count is raised last,
 * after both arrays hold the new entry.
 */
#include "fonts/font_database.h"

#include <cstdint>
#include <memory>
#include <string>

#include "console/text_file.h"
#include "docscan/block_reader.h"

namespace velor {

namespace {

constexpr std::size_t kLineColumns = 22;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Doubles the table's capacity through the platform, keeping its entries.
// False when the platform cannot give the memory.
bool Grow(Platform& platform, FontDatabaseTable& table) {
  // A table without memory starts at 1000 entries; after that the sizes run 2000, 4000 and so on.
  const int capacity = table.capacity > 0 ? table.capacity * 2 : 1000;
  const auto entries = static_cast<std::size_t>(capacity);
  int status = kStatusOk;
  void* idMemory = platform.AllocateTable(entries * sizeof(std::uint16_t), status);
  if (idMemory == nullptr) return false;
  void* nameMemory = platform.AllocateTable(entries * sizeof(FixedText<17>), status);
  // Both blocks are obtained before the table is touched, so a failure here leaves the old arrays
  // and capacity in use.
  if (nameMemory == nullptr) {
    platform.FreeTable(idMemory);
    return false;
  }
  auto* ids = static_cast<std::uint16_t*>(idMemory);
  auto* names = static_cast<FixedText<17>*>(nameMemory);
  const auto kept = static_cast<std::size_t>(table.count);
  // The new blocks are raw memory: kept entries are constructed as copies and the remaining slots
  // by default, so that later assignments meet live objects.
  std::uninitialized_copy_n(table.ids, kept, ids);
  std::uninitialized_default_construct_n(ids + kept, entries - kept);
  std::uninitialized_copy_n(table.names, kept, names);
  std::uninitialized_default_construct_n(names + kept, entries - kept);
  if (table.ids != nullptr) platform.FreeTable(table.ids);
  if (table.names != nullptr) platform.FreeTable(table.names);
  table.ids = ids;
  table.names = names;
  table.capacity = capacity;
  return true;
}

// Takes one line of the file into the table when it is an entry.
void TakeLine(std::string_view line, FontDatabaseTable& table, Platform& platform) {
  char columns[kLineColumns];
  // Blanks fill up a short line, so "0A1B" gives an entry with a blank name, while "0A1" fails at
  // its fourth digit.
  for (std::size_t i = 0; i < kLineColumns; ++i) columns[i] = i < line.size() ? line[i] : ' ';
  for (std::size_t i = 0; i < 6; ++i) {
    if (columns[i] == ';') return;
  }
  int id = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = HexValue(columns[i]);
    if (digit < 0) return;
    // "00A1" runs through 0, 0, 10, 161. Four digits reach at most 65535, so the cast to 16 bits
    // below loses nothing.
    id = id * 16 + digit;
  }
  // Comes after the checks, so that comments and other passed-over lines never make the table
  // grow.
  if (table.count == table.capacity && !Grow(platform, table)) return;
  // Columns 5 to 21, with "*" in the separator's column.
  FixedText<17>& name = table.names[table.count];
  name.FromSystem(std::string_view(columns + 4, 17));
  // SetAt counts from 1, so this replaces the separator.
  name.SetAt(1, '*');
  table.ids[table.count] = static_cast<std::uint16_t>(id);
  ++table.count;
}

}  // namespace

int LoadFontDatabase(Platform& platform, Console& console, std::string_view programDirectory,
                     FontDatabaseTable& table) {
  // Done before anything can fail, so that the early returns leave an empty table.
  table.count = 0;
  FullName name;
  name.Append(TrimRight(programDirectory));
  name.Append("VELOR.DAT");
  if (!name.fits()) return kStatusNotFound;
  TextFile file(platform);
  const int opened = file.Open(name.view(), OpenStatus::kOld, Access::kRead);
  if (opened != kStatusOk) return opened;
  std::string line;
  for (;;) {
    // Only the columns an entry uses are kept, however long the line.
    const int status = file.ReadLine(line, kLineColumns);
    if (status == kStatusEndOfFile) break;
    if (status != kStatusOk) {
      console.Fatal(status, "READ", name.view());
      // Entries taken before the failure stay in the table, and the return value is still
      // kStatusOk.
      break;
    }
    TakeLine(line, table, platform);
  }
  file.Close();
  return kStatusOk;
}

}  // namespace velor
