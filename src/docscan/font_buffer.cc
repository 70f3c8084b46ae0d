#include "docscan/font_buffer.h"

#include <charconv>
#include <cstdint>

#include "docscan/block_reader.h"
#include "common/messages.h"

namespace velor {

namespace {

constexpr std::size_t kRecordSize = 32;
constexpr std::size_t kNameOffset = 7;
constexpr std::size_t kNameWidth = 16;
// The relative names, each in its 18-character field.
constexpr std::string_view kRelativeNames[] = {"FONT\\FONTBUF.     ", "PRIVDATA\\FONTBUF. "};

bool IsFontRecord(const std::uint8_t* q) {
  return q[5] == 0x10 && q[0] == 0 && q[1] == 0 && q[4] == 0 && q[32] == 0;
}

struct BufferScan {
  FontBufferTable& table;
  bool overflow = false;  // a record was found after the table was full

  // Takes the records of `count` blocks; false once the table is full and
  // a further record shows that the file holds more.
  bool Scan(const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t block = 0; block < count; ++block) {
      const std::uint8_t* start = blocks + block * kBlockSize;
      std::size_t q = 0;
      while (q < kBlockSize) {
        if (!IsFontRecord(start + q)) {
          ++q;
          continue;
        }
        if (table.count >= table.capacity) {
          overflow = true;
          return false;
        }
        Take(start + q);
        // A step never carries into the next block.
        q += kRecordSize;
      }
    }
    return true;
  }

  void Take(const std::uint8_t* q) {
    const auto* name = reinterpret_cast<const char*>(q + kNameOffset);
    std::size_t length = 0;
    while (length < kNameWidth && name[length] != '\0') ++length;
    table.ids[table.count] = static_cast<std::uint16_t>(q[2] | (q[3] << 8));
    table.names[table.count].Set(std::string_view(name, length));
    ++table.count;
  }
};

void ReportOverflow(Console& console, Language language, int capacity) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, capacity).ptr;
  Record record;
  record.Skip(1)
      .Text(FontBufferFullLead(language))
      .Text(std::string_view(digits, static_cast<std::size_t>(end - digits)))
      .Text(FontBufferFullTail(language));
  console.Write(Channel::kConsoleDevice, record);
}

}  // namespace

int LoadFontBuffer(Platform& platform, Console& console, Language language,
                   std::string_view geosPath, FontBufferTable& table) {
  table.count = 0;
  FullName directory;
  directory.Append(TrimRight(geosPath));
  const std::string_view given = directory.view();
  // "/" separates components as "\" does.
  if (given.empty() || (given.back() != '\\' && given.back() != '/')) directory.Append("\\");

  BlockWindow window;
  for (std::string_view relative : kRelativeNames) {
    FullName name = directory;
    name.Append(relative);
    if (!name.fits()) return kStatusNotFound;
    BlockReader reader(platform, TrimRight(name.view()));
    BufferScan scan{table};
    const int status = WalkBlocks(reader, window, [&](const std::uint8_t* blocks, std::size_t n) {
      return scan.Scan(blocks, n);
    });
    // Only a file that does not exist sends the search on to the next name.
    if (reader.openStatus() == kStatusNotFound) continue;
    if (scan.overflow) ReportOverflow(console, language, table.capacity);
    if (status > 0) {
      console.WriteFree(Channel::kConsoleDevice, {" Error", status, " reading ", name.view()});
    }
    return status;
  }
  return kStatusNotFound;
}

}  // namespace velor
