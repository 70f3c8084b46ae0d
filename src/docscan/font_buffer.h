// LoadFontBuffer reads the GeoWorks font buffer file (FONT\FONTBUF. or, when
// that does not exist, PRIVDATA\FONTBUF. below the GeoWorks directory) into
// the table of installed fonts: every 32-byte font record of the file's
// complete 256-byte blocks gives an identifier and a name of up to 16
// characters, stored as they are, in file order.
#ifndef VELOR_DOCSCAN_FONT_BUFFER_H_
#define VELOR_DOCSCAN_FONT_BUFFER_H_

#include <string_view>

#include "console/record.h"
#include "docscan/font_tables.h"
#include "common/language.h"
#include "platform/platform.h"

namespace velor {

// Fills `table` up to its capacity. Returns kStatusNotFound when neither
// file exists under `geosPath` (the table is then empty); another positive
// status after a failure to open or read the file, which is reported on
// the console device (the table keeps the records read before it);
// otherwise 0 or kEndOfBlocks. When the file holds more records than the
// table, one line in `language` on the console device says so.
int LoadFontBuffer(Platform& platform, Console& console, Language language,
                   std::string_view geosPath, FontBufferTable& table);

}  // namespace velor

#endif  // VELOR_DOCSCAN_FONT_BUFFER_H_
