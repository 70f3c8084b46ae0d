#include "console/help.h"

#include "console/pager.h"

namespace velor {

void ShowHelpEnglish(float, Language language, Console& console, bool) {
  LineCount counter = 0;
  EmitLine(console, Channel::kConsole, counter, true, language,
           "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/A] [/B] [/O] [/H|?]");
}

void ShowHelpGerman(float, Language language, Console& console, bool) {
  LineCount counter = 0;
  EmitLine(console, Channel::kConsole, counter, true, language,
           "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/N] [/V] [/A] [/H|?]");
}

}  // namespace velor
