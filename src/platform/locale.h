// Whether the user's locale names UTF-8: then files and pipes get UTF-8
// output and host names are read as UTF-8.
#ifndef VELOR_PLATFORM_LOCALE_H_
#define VELOR_PLATFORM_LOCALE_H_

namespace velor {

// True when the locale's character set, as the C library reports it after
// adopting the environment's locale, is UTF-8; when the C library cannot
// adopt it (a locale that is not installed), when its name says UTF-8.
bool LocaleIsUtf8();

// True when the locale the environment's values name (the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; nullptr for an unset
// one) has the character set UTF-8 ("de_DE.UTF-8", "C.utf8").
bool LocaleNameIsUtf8(const char* all, const char* ctype, const char* lang);

}  // namespace velor

#endif  // VELOR_PLATFORM_LOCALE_H_
