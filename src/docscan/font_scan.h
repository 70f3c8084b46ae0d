// The font scan finds the character-attribute records of a GeoWorks
// document and hands the font identifier of each, in file order and with
// duplicates, to a consumer. A record is recognised by a byte pattern that
// depends on the document kind (GWE v1: 15 bytes, step 14; GWE v2: 32 bytes,
// step 32). Every 256-byte block is scanned on its own from its first byte:
// after a record the scan goes on one step further, but never carries a
// step into the next block, even though a record may reach into it.
// Identifier 0 is no font and is passed over.
#ifndef VELOR_DOCSCAN_FONT_SCAN_H_
#define VELOR_DOCSCAN_FONT_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "docscan/block_reader.h"
#include "platform/platform.h"

namespace velor {

// Receives the identifiers of one scan; returns false to stop it at once.
class FontIdConsumer {
 public:
  virtual bool Take(std::uint16_t fontId) = 0;

 protected:
  ~FontIdConsumer() = default;
};

// The instructions the scan tests the bytes with: one byte at a time
// (kPlain), 16 at a time (SSE2), 32 (AVX2) or 64 (AVX-512 with its double
// shifts, VBMI2); kBest is the widest the processor has. All of them find
// the same records.
enum class ScanWidth { kBest, kPlain, k16, k32, k64 };

// Whether this processor runs the scan at `width`.
bool ScanWidthAvailable(ScanWidth width);

// Scans `count` blocks at `blocks` for the records of `kind` (1 or 2; any
// other kind finds nothing). At least 32 bytes behind the last block must
// be readable: the next block of the file, or zeros after the last complete
// block. A filter on the rarest bytes of a record lets almost nothing of an
// ordinary document through; what passes is tested on its own or, where
// much passes, a piece at a time, so the time per byte has a bound whatever
// the bytes hold. Returns false when the consumer stopped the scan.
// `width` must be available.
bool ScanFontBlocks(const std::uint8_t* blocks, std::size_t count, int kind,
                    FontIdConsumer& consumer, ScanWidth width = ScanWidth::kBest);

// Scans the document `directory` + `displayName` (trailing blanks of both
// left out) through `window`. Returns 0 when the scan ended, at the end of
// the document or because the consumer stopped it, or the status of a
// failure to open or read the document.
int ScanFontIds(Platform& platform, std::string_view directory, const FixedText<12>& displayName,
                int kind, FontIdConsumer& consumer, BlockWindow& window);

}  // namespace velor

#endif  // VELOR_DOCSCAN_FONT_SCAN_H_
