#include "platform/locale.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velor {

bool LocaleNameIsUtf8(const char* all, const char* ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* value : {all, ctype, lang}) {
    if (value != nullptr && value[0] != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return false;
  // language_territory.codeset@modifier
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return false;
  std::string codeset(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  for (char& c : codeset) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return codeset == "utf-8" || codeset == "utf8";
}

bool LocaleIsUtf8() {
#ifdef _WIN32
  // Windows hands the program wide text; no locale spells it.
  return false;
#else
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // A locale that is not installed (common in containers) still names
    // the character set the user's terminal and names are in.
    return LocaleNameIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  }
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
#endif
}

}  // namespace velor
