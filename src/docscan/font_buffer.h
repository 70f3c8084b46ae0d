// LoadFontBuffer reads the GeoWorks font buffer file (FONT\FONTBUF. or
// PRIVDATA\FONTBUF. below the GeoWorks directory) into the table of
// installed fonts.
#ifndef VELOR_DOCSCAN_FONT_BUFFER_H_
#define VELOR_DOCSCAN_FONT_BUFFER_H_

#include <string_view>

#include "console/record.h"
#include "docscan/font_tables.h"
#include "platform/platform.h"

namespace velor {

// Returns kStatusNotFound when neither file exists under `geosPath`; another
// positive status after a read failure (reported on the console device);
// 0 or -999 when the file was read.
int LoadFontBuffer(Platform& platform, Console& console,
                   std::string_view geosPath, FontBufferTable& table);

}  // namespace velor

#endif  // VELOR_DOCSCAN_FONT_BUFFER_H_
