// LoadFontBuffer reads the GeoWorks font buffer file (FONT\FONTBUF. or, when
// that does not exist, PRIVDATA\FONTBUF. below the GeoWorks directory) into
// the table of installed fonts: every 32-byte font record of the file's
// complete 256-byte blocks gives an identifier and a name of up to 16
// characters, stored as they are, in file order.
#ifndef VELOR_FONTS_FONT_BUFFER_H_
#define VELOR_FONTS_FONT_BUFFER_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/language.h"
#include "console/record.h"
#include "fonts/font_tables.h"
#include "platform/platform.h"

namespace velor {

// The names of the font buffer file below the GeoWorks directory, in the
// order they are tried, each in its 18-character field.
inline constexpr std::string_view kFontBufferNames[] = {"FONT\\FONTBUF.     ",
                                                        "PRIVDATA\\FONTBUF. "};

// Takes one font record: its identifier and its name (up to 16 bytes, as
// stored); false to stop the scan.
using FontRecordSink = std::function<bool(std::uint16_t id, std::string_view name)>;

// Scans the font buffer file `fullName` for font records and hands each to
// `take`, in file order. Returns kEndOfBlocks after the whole file, 0 when
// `take` stopped the scan, kStatusNotFound when the file does not exist, or
// the status of another failure to open or read it (the records before it
// have been handed over).
int ScanFontBufferRecords(Platform& platform, std::string_view fullName,
                          const FontRecordSink& take);

// Fills `table` up to its capacity. Returns kStatusNotFound when neither
// file exists under `geosPath` (the table is then empty); another positive
// status after a failure to open or read the file, which is reported on
// the console device (the table keeps the records read before it);
// otherwise 0 or kEndOfBlocks. When the file holds more records than the
// table, one line in `language` on the console device says so.
int LoadFontBuffer(Platform& platform, Console& console, Language language,
                   std::string_view geosPath, FontBufferTable& table);

}  // namespace velor

#endif  // VELOR_FONTS_FONT_BUFFER_H_
