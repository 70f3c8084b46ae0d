/*
 * Walks a document's blocks and hands each font identifier to a consumer until the data ends or
 * the consumer refuses one. ScanFontIds opens the file and passes each run of blocks to
 * ScanFontBlocks, which picks the scan for the document kind. ScanKind then has a piece test mark,
 * one bit per offset, where records start, and goes through those bits in file order to apply the
 * stepping rule. A position carried from record to record decides which marked offsets still
 * count.
 */
#include "docscan/font_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "docscan/document.h"
#include "docscan/font_scan_pieces.h"

namespace velor {

namespace {

using namespace scan_pieces;

constexpr std::size_t kStepV1 = 14;
constexpr std::size_t kStepV2 = 32;

std::uint16_t IdAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// kBest runs the single pass where the processor has it, the 32-byte
// stages where it has them.
template <int kind>
PieceTest PieceTestFor(ScanWidth width) {
  switch (width) {
#ifdef VELOR_SCAN_WIDE
    case ScanWidth::kBest:
      if (ScanWidthAvailable(ScanWidth::k64)) return Avx512PieceTest<kind>();
      if (ScanWidthAvailable(ScanWidth::k32)) return Avx2PieceTest<kind>();
      // In a build without SSE2 the k16 case is compiled out, so this ends in the plain test.
      return PieceTestFor<kind>(ScanWidth::k16);
    case ScanWidth::k64:
      return Avx512PieceTest<kind>();
    case ScanWidth::k32:
      return Avx2PieceTest<kind>();
#endif
#ifdef VELOR_SCAN_SSE2
    case ScanWidth::k16:
      return Sse2PieceTest<kind>();
#endif
    default:
      return PlainPieceTest<kind>();
  }
}

template <int kind>
bool ScanKind(const std::uint8_t* blocks, std::size_t end, ScanWidth width,
              FontIdConsumer& consumer) {
  constexpr std::size_t kStep = kind == kKindV1 ? kStepV1 : kStepV2;
  // Offset of the identifier's low byte in a record; its high byte follows.
  constexpr std::size_t kIdAt = kind == kKindV1 ? 10 : 5;
  const PieceTest test = PieceTestFor<kind>(width);
  // Every test writes the words it reads, so the room is not cleared first.
  Scratch scratch;
  std::size_t pos = 0;  // the next candidate
  for (std::size_t start = 0; start < end; start += kPiece) {
    const std::uint8_t* piece = blocks + start;
    // The end is a multiple of 256, so even a short last piece holds whole columns: three blocks
    // give 12.
    const std::size_t chunks = std::min(kPiece, end - start) / kChunk;
    // The last pieces fetch themselves again rather than what lies behind
    // the buffer.
    const std::uint8_t* ahead = start + kAhead + kPiece <= end ? piece + kAhead : piece;
    std::uint64_t columns = test(piece, chunks, ahead, start + chunks * kChunk == end, scratch);
    for (; columns != 0; columns &= columns - 1) {
      const auto c = static_cast<std::size_t>(std::countr_zero(columns));
      const std::size_t base = start + c * kChunk;
      std::uint64_t mask = scratch.matches[c];
      if (pos >= base + kChunk) continue;
      // A step from the previous column may reach into this one. A v2 record at 60 sets the
      // position to 92, so in the column at 64 the lowest 28 bits are cleared.
      if (pos > base) mask &= ~std::uint64_t{0} << (pos - base);
      while (mask != 0) {
        const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(mask));
        if (!consumer.Take(IdAt(blocks + p + kIdAt))) return false;
        // One step on, but never past the start of the next block.
        const std::size_t blockEnd = (p / kBlockSize + 1) * kBlockSize;
        // A v1 record at 250 would step to 264, but the cap makes it 256, so a record at the next
        // block's first byte is still found.
        pos = std::min(p + kStep, blockEnd);
        // Besides ending the column, this keeps the shift below under 64 bits; a larger one is
        // undefined.
        if (pos >= base + kChunk) break;
        mask &= ~std::uint64_t{0} << (pos - base);
      }
    }
  }
  return true;
}

}  // namespace

bool ScanWidthAvailable(ScanWidth width) {
  switch (width) {
    case ScanWidth::kBest:
    case ScanWidth::kPlain:
      return true;
    case ScanWidth::k16:
#ifdef VELOR_SCAN_SSE2
      return true;
#else
      return false;
#endif
#ifdef VELOR_SCAN_WIDE
    case ScanWidth::k32:
      // The AVX2 functions are compiled for popcnt and bmi as well, so all three must be present.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("bmi");
    case ScanWidth::k64:
      return ScanWidthAvailable(ScanWidth::k32) && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
#else
    case ScanWidth::k32:
    case ScanWidth::k64:
      return false;
#endif
  }
  return false;
}

bool ScanFontBlocks(const std::uint8_t* blocks, std::size_t count, int kind,
                    FontIdConsumer& consumer, ScanWidth width) {
  const std::size_t end = count * kBlockSize;
  if (kind == kKindV1) return ScanKind<kKindV1>(blocks, end, width, consumer);
  if (kind == kKindV2) return ScanKind<kKindV2>(blocks, end, width, consumer);
  return true;
}

int ScanFontIds(Platform& platform, std::string_view directory, const FixedText<12>& displayName,
                int kind, FontIdConsumer& consumer, BlockWindow& window) {
  FullName name;
  name.Append(TrimRight(directory));
  name.Append(displayName.Trimmed());
  // A path too long for the name buffer counts as not found, and no open is tried.
  if (!name.fits()) return kStatusNotFound;
  BlockReader reader(platform, name.view());
  const int status = WalkBlocks(reader, window, [&](const std::uint8_t* blocks, std::size_t count) {
    return ScanFontBlocks(blocks, count, kind, consumer);
  });
  // Reaching the end of the document is the normal outcome, so callers see it as success; other
  // statuses pass unchanged.
  return status == kEndOfBlocks ? kStatusOk : status;
}

}  // namespace velor
