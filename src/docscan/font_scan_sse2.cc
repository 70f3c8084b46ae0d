// The font scan 16 bytes at a time (SSE2).
#include "docscan/font_scan_pieces.h"

#ifdef VELOR_SCAN_SSE2
#include <immintrin.h>

namespace velor::scan_pieces {

namespace {

// The load needs no alignment, which matters because the filter reads at odd distances such as `p
// + 13`.
__m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Each byte of the result is 0xFF where `v` holds `value` and 0 elsewhere, the form Bits16 gathers
// into single bits.
__m128i Equal16(__m128i v, int value) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)));
}

// The bits of the bytes of `v` that are all ones, moved up by `shift`.
std::uint64_t Bits16(__m128i v, unsigned shift) {
  // Widened to 64 bits before the shift, because `shift` reaches 48 for the last quarter of a
  // column.
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << shift;
}

// Tests 16 starting positions at once: byte i of each load belongs to the candidate at `p + i`.
// For the last quarter of a column the V2 loads reach 48 + 28 + 15 = 91 bytes from the column's
// start, so bytes behind the piece must be readable.
template <int kind>
__m128i Filter16(const std::uint8_t* p) {
  if constexpr (kind == kKindV1) {
    const __m128i type = Load16(p + 13);
    return (Equal16(type, 0x0A) | Equal16(type, 0x0C) | Equal16(type, 0x18)) &
           Equal16(Load16(p + 12) | Load16(p + 14), 0);
  } else {
    return Equal16(Load16(p + 17), 0x64) & Equal16(Load16(p + 21), 0x19) &
           Equal16(Load16(p + 28), 0x59);
  }
}

// A candidate at `p + 70` lands in column 1, quarter 0, as bit 6.
template <int kind>
Passed FilterSse2(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* ahead,
                  ColumnBits& out) {
  Passed passed;
  for (std::size_t c = 0; c < chunks; ++c) {
    Prefetch(ahead + c * kChunk);
    std::uint64_t bits = 0;
    for (unsigned q = 0; q < 4; ++q) {
      bits |= Bits16(Filter16<kind>(p + c * kChunk + 16 * q), 16 * q);
    }
    out[c] = bits;
    passed.Add(c, bits);
  }
  return passed;
}

template <int kind>
void ClassifySse2(const std::uint8_t* p, std::size_t chunks, ClassBits& out, std::size_t first) {
  const __m128i lowBits = _mm_set1_epi8(static_cast<char>(kLowBits<kind>));
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t zero = 0;
    std::uint64_t low = 0;
    std::uint64_t x64 = 0;
    std::uint64_t x0F = 0;
    for (unsigned q = 0; q < 4; ++q) {
      const __m128i v = Load16(p + c * kChunk + 16 * q);
      zero |= Bits16(Equal16(v, 0), 16 * q);
      low |= Bits16(Equal16(v & lowBits, 0), 16 * q);
      // For V1 both words are stored as zero, where the plain version fills them for either kind.
      if constexpr (kind == kKindV2) {
        x64 |= Bits16(Equal16(v, 0x64), 16 * q);
        x0F |= Bits16(Equal16(v, 0x0F), 16 * q);
      }
    }
    out.zero[first + c] = zero;
    out.low[first + c] = low;
    out.x64[first + c] = x64;
    out.x0F[first + c] = x0F;
  }
}

// The column from `after` goes in at index `chunks`, so `classes` needs room for `chunks + 1`
// columns. Both calls must come before the combining step, which reads the classes.
template <int kind>
void DenseSse2(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* after,
               const ColumnBits& candidates, ClassBits& classes, ColumnBits& out) {
  ClassifySse2<kind>(p, chunks, classes, 0);
  ClassifySse2<kind>(after, 1, classes, chunks);
  CombinePlain<kind>(classes, candidates, chunks, out);
}

}  // namespace

template <int kind>
PieceTest Sse2PieceTest() {
  return TwoStages<kind, FilterSse2<kind>, DenseSse2<kind>>;
}

// The template's body is visible only here, so other source files can link only to these two
// instantiations.
template PieceTest Sse2PieceTest<kKindV1>();
template PieceTest Sse2PieceTest<kKindV2>();

}  // namespace velor::scan_pieces

#endif  // VELOR_SCAN_SSE2
