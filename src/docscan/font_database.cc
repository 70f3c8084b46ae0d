#include "docscan/font_database.h"

namespace velor {

void LoadFontDatabase(Platform&, std::string_view, FontDatabaseTable& table) {
  // The database reader is not built yet: the table stays empty.
  table.count = 0;
}

}  // namespace velor
