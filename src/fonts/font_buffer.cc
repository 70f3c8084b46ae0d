#include "fonts/font_buffer.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/messages.h"
#include "docscan/block_reader.h"

namespace velor {

namespace {

constexpr std::size_t kRecordSize = 32;
constexpr std::size_t kNameOffset = 7;
constexpr std::size_t kNameWidth = 16;

bool IsFontRecord(const std::uint8_t* q) {
  return q[5] == 0x10 && q[0] == 0 && q[1] == 0 && q[4] == 0 && q[32] == 0;
}

struct BufferScan {
  const FontRecordSink& take;

  // Hands over the records of `count` blocks; false once `take` stops.
  bool Scan(const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t block = 0; block < count; ++block) {
      const std::uint8_t* start = blocks + block * kBlockSize;
      std::size_t q = 0;
      while (q < kBlockSize) {
        // Every record has 0x10 at its sixth byte: the search goes straight
        // to the next start that has it (the bytes behind the block are in
        // view).
        const void* mark = std::memchr(start + q + 5, 0x10, kBlockSize - q);
        if (mark == nullptr) break;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - start) - 5;
        if (!IsFontRecord(start + q)) {
          ++q;
          continue;
        }
        const std::uint8_t* record = start + q;
        const auto* name = reinterpret_cast<const char*>(record + kNameOffset);
        std::size_t length = 0;
        while (length < kNameWidth && name[length] != '\0') ++length;
        if (!take(static_cast<std::uint16_t>(record[2] | (record[3] << 8)),
                  std::string_view(name, length))) {
          return false;
        }
        // A step never carries into the next block.
        q += kRecordSize;
      }
    }
    return true;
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

int ScanFontBufferRecords(Platform& platform, std::string_view fullName,
                          const FontRecordSink& take) {
  // The file is read in large pieces: a font buffer file grown huge (a
  // sparse file after a crash) costs its reading and no more.
  BlockWindow window(platform);
  BlockReader reader(platform, fullName);
  BufferScan scan{take};
  const int status = WalkBlocks(reader, window, [&](const std::uint8_t* blocks, std::size_t n) {
    return scan.Scan(blocks, n);
  });
  if (reader.openStatus() == kStatusNotFound) return kStatusNotFound;
  return status;
}

int LoadFontBuffer(Platform& platform, Console& console, Language language,
                   std::string_view geosPath, FontBufferTable& table) {
  table.count = 0;
  FullName directory;
  directory.Append(TrimRight(geosPath));
  const std::string_view given = directory.view();
  // "/" separates components as "\" does.
  if (given.empty() || (given.back() != '\\' && given.back() != '/')) directory.Append("\\");

  for (std::string_view relative : kFontBufferNames) {
    FullName name = directory;
    name.Append(relative);
    if (!name.fits()) return kStatusNotFound;
    bool overflow = false;  // a record was found after the table was full
    const FontRecordSink take = [&](std::uint16_t id, std::string_view text) {
      if (table.count >= table.capacity) {
        overflow = true;
        return false;
      }
      table.ids[table.count] = id;
      table.names[table.count].Set(text);
      ++table.count;
      return true;
    };
    const int status = ScanFontBufferRecords(platform, TrimRight(name.view()), take);
    // Only a file that does not exist sends the search on to the next name.
    if (status == kStatusNotFound) continue;
    if (overflow) ReportOverflow(console, language, table.capacity);
    if (status > 0) {
      console.WriteFree(Channel::kConsoleDevice, {" Error", status, " reading ", name.view()});
    }
    return status;
  }
  return kStatusNotFound;
}

}  // namespace velor
