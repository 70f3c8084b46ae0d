#include "cmdline/options.h"

namespace velor {

Evaluation EvaluateCommandLine(const std::vector<std::string>& arguments,
                               Language language, const Messages& messages,
                               Platform&, RunOptions& options) {
  // Only the empty command line is understood so far.
  if (!arguments.empty()) {
    options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
    return Evaluation::kError;
  }
  return Evaluation::kOptions;
}

}  // namespace velor
