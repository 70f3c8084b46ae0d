// The font scan 32 bytes at a time (AVX2), compiled for that instruction
// set alone; it runs only where the processor has it.
#include "docscan/font_scan_pieces.h"

#ifdef VELOR_SCAN_WIDE
#include <immintrin.h>

// Put on each function here that uses these instructions, instead of raising the target of the
// whole build. ScanWidthAvailable checks for the same three features, so the two lists must change
// together.
#define VELOR_AVX2 gnu::target("avx2,popcnt,bmi")

namespace velor::scan_pieces {

namespace {

// The load is an unaligned one because the filter reads at odd offsets such as 13 and 17 from a
// column.
[[VELOR_AVX2, gnu::always_inline]] inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[VELOR_AVX2, gnu::always_inline]] inline __m256i Equal32(__m256i v, int value) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(value)));
}

// The bits of the bytes of `v` that are all ones, moved up by `shift`.
[[VELOR_AVX2, gnu::always_inline]] inline std::uint64_t Bits32(__m256i v, unsigned shift) {
  // The mask comes back as a signed int. Going through unsigned keeps a set bit 31 from being
  // extended into the upper half, where it would mark 32 false candidates.
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v))) << shift;
}

// Each condition is turned into a byte that is zero when it holds, and these are ORed, so a single
// comparison with zero tests all of them. The furthest load, at 28 in the upper half, ends 28
// bytes behind the column, within the 32 that must be readable.
template <int kind>
[[VELOR_AVX2]] Passed FilterAvx2(const std::uint8_t* p, std::size_t chunks,
                                 const std::uint8_t* ahead, ColumnBits& out) {
  Passed passed;
  for (std::size_t c = 0; c < chunks; ++c) {
    Prefetch(ahead + c * kChunk);
    std::uint64_t bits = 0;
    for (unsigned h = 0; h < 2; ++h) {
      const std::uint8_t* q = p + c * kChunk + 32 * h;
      __m256i pass;
      if constexpr (kind == kKindV1) {
        const __m256i type = Load32(q + 13);
        // The shuffle looks each byte up by its low four bits, and the XOR is zero only if the
        // byte finds itself. 0x0C finds 0x0C and passes; 0x1C also finds 0x0C, leaves 0x10 and
        // fails.
        pass = Equal32(Load32(q + 12) | Load32(q + 14) |
                           (_mm256_shuffle_epi8(Load32(kRecordTypes), type) ^ type),
                       0);
      } else {
        pass = Equal32((Load32(q + 17) ^ _mm256_set1_epi8(0x64)) |
                           (Load32(q + 21) ^ _mm256_set1_epi8(0x19)) |
                           (Load32(q + 28) ^ _mm256_set1_epi8(0x59)),
                       0);
      }
      bits |= Bits32(pass, 32 * h);
    }
    out[c] = bits;
    passed.Add(c, bits);
  }
  return passed;
}

// Writes from column `first` on, so that the column behind a piece can be appended to the piece's
// own words. It reads 64 bytes for each column. The filter's own bytes get no class here, since
// the candidate bits already stand for them.
template <int kind>
[[VELOR_AVX2]] void ClassifyAvx2(const std::uint8_t* p, std::size_t chunks, ClassBits& out,
                                 std::size_t first) {
  const __m256i lowBits = _mm256_set1_epi8(static_cast<char>(kLowBits<kind>));
  for (std::size_t c = 0; c < chunks; ++c) {
    const __m256i v0 = Load32(p + c * kChunk);
    const __m256i v1 = Load32(p + c * kChunk + 32);
    out.zero[first + c] = Bits32(Equal32(v0, 0), 0) | Bits32(Equal32(v1, 0), 32);
    out.low[first + c] = Bits32(Equal32(v0 & lowBits, 0), 0) | Bits32(Equal32(v1 & lowBits, 0), 32);
    if constexpr (kind == kKindV2) {
      out.x64[first + c] = Bits32(Equal32(v0, 0x64), 0) | Bits32(Equal32(v1, 0x64), 32);
      out.x0F[first + c] = Bits32(Equal32(v0, 0x0F), 0) | Bits32(Equal32(v1, 0x0F), 32);
    }
  }
}

// The words of the four columns from `c`, shifted down by `by` bytes as
// At does for one.
template <unsigned by>
[[VELOR_AVX2, gnu::always_inline]] inline __m256i At256(const ColumnBits& words, std::size_t c) {
  static_assert(by > 0 && by < 64);
  const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&words[c]));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&words[c + 1]));
  // With `by` 4, candidate 62 asks about byte 66, which is bit 2 of the next column; moved up by
  // 60 it lands on bit 62.
  return _mm256_srli_epi64(here, by) | _mm256_slli_epi64(next, 64 - by);
}

[[VELOR_AVX2, gnu::always_inline]] inline __m256i Column256(const ColumnBits& words,
                                                            std::size_t c) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&words[c]));
}

// CombinePlain for four columns at a time.
template <int kind>
[[VELOR_AVX2]] void CombineAvx2(const ClassBits& classes, const ColumnBits& candidates,
                                std::size_t chunks, ColumnBits& out) {
  const ColumnBits& z = classes.zero;
  // Pieces consist of whole 256-byte blocks, so the column count is a multiple of four and no
  // group is left partial.
  for (std::size_t c = 0; c < chunks; c += 4) {
    const __m256i candidate = Column256(candidates, c);
    __m256i match;
    if constexpr (kind == kKindV1) {
      match = candidate & Column256(classes.low, c) & At256<4>(z, c) & At256<5>(z, c) &
              At256<7>(z, c) & At256<8>(z, c) & At256<9>(z, c) &
              ~(At256<10>(z, c) & At256<11>(z, c));
    } else {
      match = candidate & ~Column256(classes.low, c) & At256<18>(classes.x64, c) &
              At256<24>(classes.x0F, c) & At256<1>(z, c) & At256<2>(z, c) & At256<3>(z, c) &
              At256<4>(z, c) & At256<7>(z, c) & At256<9>(z, c) & At256<19>(z, c) & At256<20>(z, c) &
              At256<22>(z, c) & At256<23>(z, c) & At256<25>(z, c) & At256<26>(z, c) &
              At256<29>(z, c) & At256<30>(z, c) & At256<31>(z, c) &
              ~(At256<5>(z, c) & At256<6>(z, c));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[c]), match);
  }
}

template <int kind>
[[VELOR_AVX2]] void DenseAvx2(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* after,
                              const ColumnBits& candidates, ClassBits& classes, ColumnBits& out) {
  ClassifyAvx2<kind>(p, chunks, classes, 0);
  // The shifted words of the last column take their top bits from the one after it, so that column
  // has to be classified before the combination runs.
  ClassifyAvx2<kind>(after, 1, classes, chunks);
  CombineAvx2<kind>(classes, candidates, chunks, out);
}
}  // namespace

template <int kind>
PieceTest Avx2PieceTest() {
  return TwoStages<kind, FilterAvx2<kind>, DenseAvx2<kind>>;
}

// The template's body is visible only in this file, so both kinds are instantiated here for
// font_scan.cc to link against.
template PieceTest Avx2PieceTest<kKindV1>();
template PieceTest Avx2PieceTest<kKindV2>();

}  // namespace velor::scan_pieces

#undef VELOR_AVX2
#endif  // VELOR_SCAN_WIDE
