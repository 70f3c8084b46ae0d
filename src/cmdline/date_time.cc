#include "cmdline/date_time.h"

namespace velor {

void FinaliseBounds(RunOptions& options) {
  if ((!options.after.set && !options.before.set && !options.on.set) ||
      options.allDates) {
    options.after.set = true;
    options.after.date = 0;
    options.before.set = false;
    options.on.set = false;
  }
}

DateKeys FormKeys(const RunOptions& options) {
  DateKeys keys;
  keys.after = FileKey(options.after.date, options.after.time);
  keys.before = FileKey(options.before.date, options.before.time);
  keys.on = FileKey(options.on.date, options.on.time == -1 ? 0 : options.on.time);
  return keys;
}

}  // namespace velor
