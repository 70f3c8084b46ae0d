// Code page 437 is the program's character set. On a terminal that shows
// UTF-8, its bytes are converted on the way out to the characters they
// stand for; control bytes below 0x20 are never converted.
#ifndef VELOR_PLATFORM_CODE_PAGE_H_
#define VELOR_PLATFORM_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace velor {

// Appends `bytes` (code page 437) to `out` as UTF-8.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);

// True when the locale's character set, as the C library reports it after
// adopting the environment's locale, is UTF-8.
bool LocaleIsUtf8();

}  // namespace velor

#endif  // VELOR_PLATFORM_CODE_PAGE_H_
