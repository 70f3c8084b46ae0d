#include "fonts/font_cache.h"

#include <string>

#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "fonts/font_buffer.h"
#include "fonts/font_maker.h"
#include "geos/geos_name.h"

namespace velor {

namespace {

constexpr std::size_t kHeapHeaderSize = 16;
constexpr std::uint16_t kFontHeapType = 4;
constexpr std::uint16_t kListHandle = 0x10;
constexpr std::size_t kListEntrySize = 40;
constexpr std::size_t kEntryInfoHandle = 38;
constexpr std::size_t kInfoMaker = 4;
constexpr std::size_t kInfoName = 7;
// A heap is one memory block, addressed by 16-bit offsets.
constexpr std::uint64_t kMaxHeapSize = 0x10000;

std::uint16_t Word(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
}

class Heap {
 public:
  Heap(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size), handles_(size >= kHeapHeaderSize ? Word(data, 10) : 0) {}

  // The header names a font heap whose handle table lies inside the block.
  bool Valid() const {
    if (size_ < kHeapHeaderSize) return false;
    if (Word(data_, 2) != kListHandle || Word(data_, 6) != kFontHeapType) return false;
    return handles_ > 0 && kListHandle + 2 * handles_ <= size_;
  }

  // The offset and length of the chunk `handle`; false when the handle is
  // not a slot of the table or its chunk does not lie inside the block.
  bool Chunk(std::uint16_t handle, std::size_t& offset, std::size_t& length) const {
    if (handle < kListHandle || (handle & 1) != 0 || handle >= kListHandle + 2 * handles_) {
      return false;
    }
    const std::size_t p = Word(data_, handle);
    if (p == 0 || p == 0xFFFF || p < kHeapHeaderSize || p > size_) return false;
    const std::size_t stored = Word(data_, p - 2);
    if (stored < 2 || p + (stored - 2) > size_) return false;
    offset = p;
    length = stored - 2;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t handles_;
};

void ReportReadError(Console& console, int status, std::string_view name) {
  console.WriteFree(Channel::kConsoleDevice, {" Error", status, " reading ", name});
}

// Reads the whole file `name` when it can be a heap: 0 with `bytes` filled,
// 0 with `bytes` empty and `tooLarge` set for a larger file, or a status.
int ReadSmallFile(Platform& platform, std::string_view name, std::vector<std::uint8_t>& bytes,
                  bool& tooLarge) {
  tooLarge = false;
  int handle = -1;
  int status = platform.OpenFile(name, OpenStatus::kOld, Access::kRead, handle);
  if (status != kStatusOk) return status;
  std::uint64_t size = 0;
  status = platform.FileSize(handle, size);
  if (status == kStatusOk && size > kMaxHeapSize) {
    tooLarge = true;
  } else if (status == kStatusOk) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t got = 0;
      status = platform.ReadFile(handle, bytes.data() + done, bytes.size() - done, got);
      if (status != kStatusOk || got == 0) break;
      done += got;
    }
    bytes.resize(done);
  }
  platform.CloseFile(handle);
  return status;
}

}  // namespace

bool ReadFontCacheHeap(const std::uint8_t* data, std::size_t size,
                       std::vector<InstalledFont>& fonts) {
  const Heap heap(data, size);
  if (!heap.Valid()) return false;
  std::size_t list = 0;
  std::size_t listLength = 0;
  if (!heap.Chunk(kListHandle, list, listLength)) return false;
  std::vector<InstalledFont> found;
  for (std::size_t entry = list; entry + kListEntrySize <= list + listLength;
       entry += kListEntrySize) {
    std::size_t info = 0;
    std::size_t infoLength = 0;
    if (!heap.Chunk(Word(data, entry + kEntryInfoHandle), info, infoLength) ||
        infoLength < kInfoName + kGeosNameWidth) {
      return false;
    }
    InstalledFont font;
    // The list's identifier is the one the system looks fonts up by.
    font.id = Word(data, entry);
    font.maker = MakerOf(Word(data, info + kInfoMaker));
    font.name = GeosName(data + info + kInfoName, kGeosNameWidth);
    font.source = std::string(kFontCacheSource);
    font.kind = FontSource::kFontCache;
    found.push_back(std::move(font));
  }
  fonts.insert(fonts.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
  return true;
}

int LoadFontCache(Platform& platform, Console& console, std::string_view directory,
                  std::vector<InstalledFont>& fonts) {
  for (std::string_view relative : kFontBufferNames) {
    std::string shown(directory);
    shown += relative;  // the name as reported: the whole 18-character field
    const std::string name(TrimRight(shown));

    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
    int status = ReadSmallFile(platform, name, bytes, tooLarge);
    if (status == kStatusNotFound) continue;
    if (status != kStatusOk) {
      ReportReadError(console, status, shown);
      return status;
    }
    if (!tooLarge && ReadFontCacheHeap(bytes.data(), bytes.size(), fonts)) return kStatusOk;

    // Not a heap: the font records found by their pattern, all of them.
    const FontRecordSink take = [&](std::uint16_t id, std::string_view stored) {
      InstalledFont font;
      font.id = id;
      font.maker = kMakerNimbus;  // the pattern holds maker 0x1000
      font.name.assign(stored);
      TranslateGeosText(font.name.size(), font.name.data());
      font.source = std::string(kFontCacheSource);
      font.kind = FontSource::kFontCache;
      fonts.push_back(std::move(font));
      return true;
    };
    status = ScanFontBufferRecords(platform, name, take);
    if (status == kEndOfBlocks || status == kStatusOk) return kStatusOk;
    if (status == kStatusNotFound) continue;
    ReportReadError(console, status, shown);
    return status;
  }
  return kStatusNotFound;
}

}  // namespace velor
