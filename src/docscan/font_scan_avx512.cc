// The font scan 64 bytes at a time (AVX-512 with VBMI2's double shifts),
// in one pass over each piece; it runs only where the processor has it.
#include "docscan/font_scan_pieces.h"

#ifdef VELOR_SCAN_WIDE
#include <immintrin.h>

#define VELOR_AVX512 gnu::target("avx2,popcnt,bmi,avx512f,avx512bw,avx512vbmi2")

namespace velor::scan_pieces {

namespace {

[[VELOR_AVX512, gnu::always_inline]] inline __m512i Load64(const std::uint8_t* p) {
  return _mm512_loadu_si512(p);
}

[[VELOR_AVX512, gnu::always_inline]] inline __m512i Splat64(int value) {
  return _mm512_set1_epi8(static_cast<char>(value));
}

// Sorts the 64 bytes `v` into the class words of column `c`.
template <int kind>
[[VELOR_AVX512, gnu::always_inline]] inline void Classify512(__m512i v, ClassBits& out,
                                                             std::size_t c) {
  out.zero[c] = _mm512_testn_epi8_mask(v, v);
  out.low[c] = _mm512_testn_epi8_mask(v, Splat64(kLowBits<kind>));
  if constexpr (kind == kKindV1) {
    out.type[c] = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(Load64(kRecordTypes), v), v);
  } else {
    out.x64[c] = _mm512_cmpeq_epi8_mask(v, Splat64(0x64));
    out.x0F[c] = _mm512_cmpeq_epi8_mask(v, Splat64(0x0F));
    out.x19[c] = _mm512_cmpeq_epi8_mask(v, Splat64(0x19));
    out.x59[c] = _mm512_cmpeq_epi8_mask(v, Splat64(0x59));
  }
}

// The words of the eight columns from `c`, shifted down by `by` bytes as
// At does for one, with one double shift each.
template <unsigned by>
[[VELOR_AVX512, gnu::always_inline]] inline __m512i At512(const ColumnBits& words, std::size_t c) {
  static_assert(by > 0 && by < 64);
  return _mm512_shrdi_epi64(_mm512_loadu_si512(&words[c]), _mm512_loadu_si512(&words[c + 1]), by);
}

[[VELOR_AVX512, gnu::always_inline]] inline __m512i Column512(const ColumnBits& words,
                                                              std::size_t c) {
  return _mm512_loadu_si512(&words[c]);
}

// The single pass over a piece: its class words first, then the filter on
// eight columns at a time and, where anything passes, the rest.
template <int kind>
[[VELOR_AVX512]] std::uint64_t PieceAvx512(const std::uint8_t* p, std::size_t chunks,
                                           const std::uint8_t* ahead, bool, Scratch& scratch) {
  ClassBits& classes = scratch.classes;
  for (std::size_t c = 0; c < chunks; ++c) {
    Prefetch(ahead + c * kChunk);
    Classify512<kind>(Load64(p + c * kChunk), classes, c);
  }
  // Of the column behind the piece the pattern reaches 31 bytes, and only 32
  // are readable behind the last block.
  Classify512<kind>(_mm512_maskz_loadu_epi8(0xFFFFFFFFu, p + chunks * kChunk), classes, chunks);
  // Where a piece ends four columns into its last eight, their test reads
  // the words of columns behind the one after it; they are given those of
  // zero bytes, and what they yield is dropped.
  for (std::size_t c = chunks + 1; c % 8 != 1; ++c) {
    Classify512<kind>(_mm512_setzero_si512(), classes, c);
  }
  const ColumnBits& z = classes.zero;
  std::uint64_t columns = 0;
  for (std::size_t c = 0; c < chunks; c += 8) {
    __m512i match;
    if constexpr (kind == kKindV1) {
      match = At512<13>(classes.type, c) & At512<12>(z, c) & At512<14>(z, c);
    } else {
      match = At512<17>(classes.x64, c) & At512<21>(classes.x19, c) & At512<28>(classes.x59, c);
    }
    if (_mm512_test_epi64_mask(match, match) == 0) continue;
    if constexpr (kind == kKindV1) {
      match &= Column512(classes.low, c) & At512<4>(z, c) & At512<5>(z, c) & At512<7>(z, c) &
               At512<8>(z, c) & At512<9>(z, c) & ~(At512<10>(z, c) & At512<11>(z, c));
    } else {
      match &= ~Column512(classes.low, c) & At512<18>(classes.x64, c) & At512<24>(classes.x0F, c) &
               At512<1>(z, c) & At512<2>(z, c) & At512<3>(z, c) & At512<4>(z, c) & At512<7>(z, c) &
               At512<9>(z, c) & At512<19>(z, c) & At512<20>(z, c) & At512<22>(z, c) &
               At512<23>(z, c) & At512<25>(z, c) & At512<26>(z, c) & At512<29>(z, c) &
               At512<30>(z, c) & At512<31>(z, c) & ~(At512<5>(z, c) & At512<6>(z, c));
    }
    _mm512_storeu_si512(&scratch.matches[c], match);
    columns |= std::uint64_t{_mm512_test_epi64_mask(match, match)} << c;
  }
  // The eight columns of the last test may reach past the piece.
  return chunks == kChunksPerPiece ? columns : columns & ((std::uint64_t{1} << chunks) - 1);
}

}  // namespace

template <int kind>
PieceTest Avx512PieceTest() {
  return PieceAvx512<kind>;
}

template PieceTest Avx512PieceTest<kKindV1>();
template PieceTest Avx512PieceTest<kKindV2>();

}  // namespace velor::scan_pieces

#undef VELOR_AVX512
#endif  // VELOR_SCAN_WIDE
