// WorkTables obtains, once at the start of a run, the five tables of fixed
// capacity the run works in: the directory list of the subdirectory walk and
// the two columns each of the installed-font and font-database tables. They
// live until the end of the run.
#ifndef VELOR_DRIVER_WORK_TABLES_H_
#define VELOR_DRIVER_WORK_TABLES_H_

#include "fonts/font_tables.h"
#include "platform/platform.h"
#include "search/subdirectories.h"

namespace velor {

// The directory list starts with room for this many directories and grows
// as the walk finds more (a small entry each, the paths kept one after
// another beside the table).
inline constexpr int kDirListCapacity = 32;
inline constexpr int kFontBufferCapacity = 500;
inline constexpr int kFontDatabaseCapacity = 1000;

class WorkTables {
 public:
  explicit WorkTables(Platform& platform) : platform_(platform) {}
  ~WorkTables();
  WorkTables(const WorkTables&) = delete;
  WorkTables& operator=(const WorkTables&) = delete;

  // Requests all five tables in order, each even after an earlier failure.
  // False when any failed; then `failureCode` and `status` are those of the
  // last failed request (codes 1, 2, 3, 11, 12).
  bool Obtain(int& failureCode, int& status);

  DirList dirList;
  FontBufferTable fontBuffer;
  FontDatabaseTable fontDatabase;

 private:
  Platform& platform_;
};

}  // namespace velor

#endif  // VELOR_DRIVER_WORK_TABLES_H_
