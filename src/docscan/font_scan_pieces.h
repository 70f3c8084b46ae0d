// The pieces of the font scan that every vector width shares: the room a
// scan works in, the whole-record test, the class-word combination and the
// two stages of a piece. Each width lives in a file of its own
// (font_scan_plain.cc, font_scan_sse2.cc, font_scan_avx2.cc,
// font_scan_avx512.cc) and hands font_scan.cc the test of a piece it runs.
// Only the font scan includes this header.
#ifndef VELOR_DOCSCAN_FONT_SCAN_PIECES_H_
#define VELOR_DOCSCAN_FONT_SCAN_PIECES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "docscan/block_reader.h"
#include "docscan/document.h"

#if defined(__SSE2__)
#define VELOR_SCAN_SSE2 1
#endif
#if defined(__x86_64__) || defined(__i386__)
#define VELOR_SCAN_WIDE 1
#endif

namespace velor::scan_pieces {

// The scan works on pieces of the buffer in two stages.
//
// The first stage, the filter, looks at 16, 32 or 64 candidate offsets at
// once (one at a time without vector instructions) and keeps those that
// hold the rarest bytes of a record: for GWE v2 its marks 0x64, 0x19 and
// 0x59 at 17, 21 and 28; for GWE v1 a record type at 13 between zeros at
// 12 and 14. In ordinary documents almost nothing passes, and the scan
// costs little more than reading the bytes.
//
// The second stage tests the candidates that passed against the rest of
// the pattern. When a piece holds few of them, each is tested on its own
// against the whole pattern with four 64-bit words. When it holds many, as
// buffers built to look like records do, the piece is tested at once:
// every byte is sorted into the classes the rest of the pattern tests
// (zero; "low", that is zero or the other value byte 0 of a record may or
// may not hold, 0x01 for GWE v1 and 0x04 for GWE v2; for GWE v2 also the
// marks 0x64 and 0x0F), with one bit per byte, and shifted class words are
// combined with the filter's bits for 64 (or, with 32-byte vector
// instructions, 256) candidates at a time. Either way a piece costs at most
// a fixed amount per byte, whatever the bytes hold.
//
// With 64-byte vector instructions both stages run on class words: one
// pass over the piece loads each byte once and sorts it into every class
// the pattern tests, the filter's bytes included, and the filter and then,
// where anything passes, the rest of the pattern are tested 512 candidates
// at a time. That costs as much per byte whatever passes, and a piece needs
// no second look at its bytes.
inline constexpr std::size_t kChunk = 64;
inline constexpr std::size_t kPiece = 4096;
inline constexpr std::size_t kChunksPerPiece = kPiece / kChunk;
static_assert(kBlockSize % kChunk == 0 && kPiece % kBlockSize == 0);

// How far ahead of the piece being tested the scan asks for the bytes it
// reads next, one column at a time: the processor fetches them from memory
// while it tests, where it would otherwise wait for them.
inline constexpr std::size_t kAhead = 2 * kPiece;

// Asks for the 64 bytes at `p` to be brought into the cache.
[[gnu::always_inline]] inline void Prefetch(const std::uint8_t* p) { __builtin_prefetch(p); }

// Above this many candidates in a piece, the whole piece is tested at once.
inline constexpr std::size_t kDenseAbove = 24;

// Room for the columns of a piece, the column after it, and what a vector
// of eight columns reads past the last.
inline constexpr std::size_t kColumns = kChunksPerPiece + 8;

// One bit per candidate, or per byte, of each column of a piece.
using ColumnBits = std::uint64_t[kColumns];

// The class words of a piece: zero bytes, low bytes, and for GWE v2 the
// bytes 0x64 and 0x0F. The single pass of 64 bytes at a time also sorts
// out the filter's bytes: the record types of GWE v1, the marks 0x19 and
// 0x59 of GWE v2.
struct ClassBits {
  ColumnBits zero;
  ColumnBits low;
  ColumnBits x64;
  ColumnBits x0F;
  ColumnBits type;
  ColumnBits x19;
  ColumnBits x59;
};

// The room a scan works in.
struct Scratch {
  ClassBits classes;
  ColumnBits candidates;
  ColumnBits matches;
};

// The bits of the low bytes: those that are 0 after clearing them.
template <int kind>
constexpr std::uint8_t kLowBits = kind == kKindV1 ? 0xFE : 0xFB;

// What passed the filter in a piece: how many candidates, and one bit for
// each column that holds any.
struct Passed {
  std::size_t count = 0;
  std::uint64_t columns = 0;

  [[gnu::always_inline]] void Add(std::size_t column, std::uint64_t bits) {
    count += static_cast<std::size_t>(std::popcount(bits));
    columns |= std::uint64_t{bits != 0} << column;
  }
};

// The eight bytes at `p` as a number, the first byte lowest.
inline std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
    word = swapped;
  }
  return word;
}

// Whether a whole record of `kind` with a non-zero identifier starts at `p`.
template <int kind>
bool Whole(const std::uint8_t* p) {
  const std::uint64_t w0 = Word(p);
  const std::uint64_t w1 = Word(p + 8);
  if constexpr (kind == kKindV1) {
    // Byte 0 is 0x00 or 0x01; 4, 5 and 7 are zero; 8, 9, 12 and 14 are
    // zero; the identifier at 10 and 11 is not 0; 13 is a record type.
    const unsigned type = static_cast<unsigned>(w1 >> 40) & 0xFF;
    const bool typed = type < 32 && ((0x01001400u >> type) & 1) != 0;
    return (w0 & 0xFF00FFFF000000FEu) == 0 && (w1 & 0x00FF00FF0000FFFFu) == 0 &&
           (w1 & 0x00000000FFFF0000u) != 0 && typed;
  } else {
    // Byte 0 is neither 0x00 nor 0x04 (the two values without the bits
    // 0xFB); 1 to 4 and 7 are zero; the identifier at 5 and 6 is not 0;
    // 9 is zero; 17 to 23 hold 64 64 00 00 19 00 00; 24 to 31 hold
    // 0F 00 00 any 59 00 00 00.
    const std::uint64_t w2 = Word(p + 16);
    const std::uint64_t w3 = Word(p + 24);
    const std::uint64_t wrong = (w0 & 0xFF0000FFFFFFFF00u) | (w1 & 0xFF00u) |
                                ((w2 & 0xFFFFFFFFFFFFFF00u) ^ 0x0000190000646400u) |
                                ((w3 & 0xFFFFFFFF00FFFFFFu) ^ 0x000000590000000Fu);
    return wrong == 0 && (w0 & 0xFBu) != 0 && (w0 & 0x00FFFF0000000000u) != 0;
  }
}

// The class word `words` of column `c` shifted down by `by` (1 to 63)
// bytes, the next column's bits filling in from the top: bit i tells about
// the byte `by` places after candidate i.
template <unsigned by>
[[gnu::always_inline]] inline std::uint64_t At(const ColumnBits& words, std::size_t c) {
  static_assert(by > 0 && by < 64);
#ifdef __SIZEOF_INT128__
  // One double shift instruction where the processor has it.
  const unsigned __int128 both = (static_cast<unsigned __int128>(words[c + 1]) << 64) | words[c];
  return static_cast<std::uint64_t>(both >> by);
#else
  return (words[c] >> by) | (words[c + 1] << (64 - by));
#endif
}

// The candidates of `chunks` columns where a whole record of `kind` with a
// non-zero identifier starts, one bit each: the filter's candidates that
// hold the rest of the pattern.
template <int kind>
void CombinePlain(const ClassBits& classes, const ColumnBits& candidates, std::size_t chunks,
                  ColumnBits& out) {
  const ColumnBits& z = classes.zero;
  for (std::size_t c = 0; c < chunks; ++c) {
    if constexpr (kind == kKindV1) {
      // Byte 0 is 0x00 or 0x01; 4, 5, 7, 8 and 9 are zero; the identifier
      // at 10 and 11 is not 0.
      out[c] = candidates[c] & classes.low[c] & At<4>(z, c) & At<5>(z, c) & At<7>(z, c) &
               At<8>(z, c) & At<9>(z, c) & ~(At<10>(z, c) & At<11>(z, c));
    } else {
      // Byte 0 is neither 0x00 nor 0x04; 18 and 24 hold the marks 0x64
      // and 0x0F; the bytes between the marks are zero; the identifier at
      // 5 and 6 is not 0.
      out[c] = candidates[c] & ~classes.low[c] & At<18>(classes.x64, c) & At<24>(classes.x0F, c) &
               At<1>(z, c) & At<2>(z, c) & At<3>(z, c) & At<4>(z, c) & At<7>(z, c) & At<9>(z, c) &
               At<19>(z, c) & At<20>(z, c) & At<22>(z, c) & At<23>(z, c) & At<25>(z, c) &
               At<26>(z, c) & At<29>(z, c) & At<30>(z, c) & At<31>(z, c) &
               ~(At<5>(z, c) & At<6>(z, c));
    }
  }
}

// A table that byte shuffles look the record types up in, once for each
// 16 bytes: each of 0x0A, 0x0C and 0x18 finds itself under its low four
// bits, every other byte something else (0xFF, or 0 for the bytes from
// 0x80 on).
inline constexpr std::uint8_t kRecordTypes[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF};

// The test of the piece of `chunks` columns at `p`: fills the matches of
// `scratch` for the columns it returns one bit for, those that hold
// records. The piece at `ahead` is fetched meanwhile. `last` tells that the
// piece ends the buffer, and only 32 bytes behind it are readable.
using PieceTest = std::uint64_t (*)(const std::uint8_t* p, std::size_t chunks,
                                    const std::uint8_t* ahead, bool last, Scratch& scratch);

// The two stages at one width: the filter of a piece, and the whole test of
// a piece with the 64 bytes behind it.
template <int kind,
          Passed (*filter)(const std::uint8_t*, std::size_t, const std::uint8_t*, ColumnBits&),
          void (*dense)(const std::uint8_t*, std::size_t, const std::uint8_t*, const ColumnBits&,
                        ClassBits&, ColumnBits&)>
std::uint64_t TwoStages(const std::uint8_t* piece, std::size_t chunks, const std::uint8_t* ahead,
                        bool last, Scratch& scratch) {
  ColumnBits& candidates = scratch.candidates;
  ColumnBits& matches = scratch.matches;
  const Passed passed = filter(piece, chunks, ahead, candidates);
  if (passed.count == 0) return 0;
  std::uint64_t columns = 0;  // the columns that hold records
  if (passed.count > kDenseAbove) {
    // The column after the piece: the next piece's first, or the 32
    // readable bytes behind the last block and zeros after them.
    const std::uint8_t* after = piece + chunks * kChunk;
    std::uint8_t behind[kChunk] = {};
    if (last) {
      std::memcpy(behind, after, 32);
      after = behind;
    }
    dense(piece, chunks, after, candidates, scratch.classes, matches);
    for (std::size_t c = 0; c < chunks; ++c) columns |= std::uint64_t{matches[c] != 0} << c;
  } else {
    for (std::uint64_t live = passed.columns; live != 0; live &= live - 1) {
      const int c = std::countr_zero(live);
      const std::uint8_t* column = piece + c * kChunk;
      std::uint64_t match = 0;
      for (std::uint64_t mask = candidates[c]; mask != 0; mask &= mask - 1) {
        const int i = std::countr_zero(mask);
        match |= static_cast<std::uint64_t>(Whole<kind>(column + i)) << i;
      }
      matches[c] = match;
      columns |= std::uint64_t{match != 0} << c;
    }
  }
  return columns;
}

// The test of a piece at each width, for the records of `kind` (kKindV1 or
// kKindV2). The SSE2, AVX2 and AVX-512 ones exist where VELOR_SCAN_SSE2 and
// VELOR_SCAN_WIDE say; the caller checks that the processor has them.
template <int kind>
PieceTest PlainPieceTest();
template <int kind>
PieceTest Sse2PieceTest();
template <int kind>
PieceTest Avx2PieceTest();
template <int kind>
PieceTest Avx512PieceTest();

}  // namespace velor::scan_pieces

#endif  // VELOR_DOCSCAN_FONT_SCAN_PIECES_H_
