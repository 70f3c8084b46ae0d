// LoadFontDatabase reads VELOR.DAT from the program's directory into the
// font database table: one font a line, four hexadecimal digits, a
// separator and a 16-character name.
#ifndef VELOR_DOCSCAN_FONT_DATABASE_H_
#define VELOR_DOCSCAN_FONT_DATABASE_H_

#include <string_view>

#include "docscan/font_tables.h"
#include "platform/platform.h"

namespace velor {

// `programDirectory` ends in "\". A missing file leaves the table empty.
void LoadFontDatabase(Platform& platform, std::string_view programDirectory,
                      FontDatabaseTable& table);

}  // namespace velor

#endif  // VELOR_DOCSCAN_FONT_DATABASE_H_
