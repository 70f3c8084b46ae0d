// The help screens, one per language, written line by line through the
// pager (always paging). After a rejected command line the help starts at
// its "Syntax" line; otherwise the header line shows the program version.
#ifndef VELOR_CONSOLE_HELP_H_
#define VELOR_CONSOLE_HELP_H_

#include "console/record.h"
#include "driver/language.h"

namespace velor {

void ShowHelpEnglish(float version, Language language, Console& console,
                     bool errorFlag);
void ShowHelpGerman(float version, Language language, Console& console,
                    bool errorFlag);

}  // namespace velor

#endif  // VELOR_CONSOLE_HELP_H_
