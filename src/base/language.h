// Language selects the text of every English/German pair the program shows.
// A run starts in German; the L switch toggles the pending language.
#ifndef VELOR_BASE_LANGUAGE_H_
#define VELOR_BASE_LANGUAGE_H_

#include <string_view>

namespace velor {

enum class Language : int { kEnglish = 1, kGerman = 2 };

// The language a run starts in: always German.
constexpr Language DefaultLanguage() { return Language::kGerman; }

constexpr Language Toggled(Language language) {
  return language == Language::kEnglish ? Language::kGerman : Language::kEnglish;
}

// The English text for kEnglish, the German text otherwise.
constexpr std::string_view Pick(Language language, std::string_view english,
                                std::string_view german) {
  return language == Language::kEnglish ? english : german;
}

}  // namespace velor

#endif  // VELOR_BASE_LANGUAGE_H_
