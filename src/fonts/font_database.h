// LoadFontDatabase reads VELOR.DAT from the program's directory into the
// font database table: one font a line, four hexadecimal digits, a
// separator and a 16-character name, kept as "*" and the name. Lines with
// ";" in their first six columns are comments; lines that do not begin
// with four hexadecimal digits are passed over. Every entry of the file is
// kept, in file order, duplicates included: the table grows beyond the
// capacity it was obtained with.
#ifndef VELOR_FONTS_FONT_DATABASE_H_
#define VELOR_FONTS_FONT_DATABASE_H_

#include <string_view>

#include "console/record.h"
#include "fonts/font_tables.h"
#include "platform/platform.h"

namespace velor {

// `programDirectory` ends in "\" (or is empty for the current directory).
// A missing or unopenable file leaves the table empty and returns the
// status of the open, for the caller to tell the user; otherwise 0. A read
// failure other than the end of the file is fatal: the report is written
// through `console` (console.failed() is then set).
int LoadFontDatabase(Platform& platform, Console& console, std::string_view programDirectory,
                     FontDatabaseTable& table);

}  // namespace velor

#endif  // VELOR_FONTS_FONT_DATABASE_H_
