#include "docscan/font_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "docscan/document.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velor {

namespace {

constexpr std::size_t kStepV1 = 14;
constexpr std::size_t kStepV2 = 32;

std::uint16_t IdAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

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
constexpr std::size_t kChunk = 64;
constexpr std::size_t kPiece = 4096;
constexpr std::size_t kChunksPerPiece = kPiece / kChunk;
static_assert(kBlockSize % kChunk == 0 && kPiece % kBlockSize == 0);

// How far ahead of the piece being tested the scan asks for the bytes it
// reads next, one column at a time: the processor fetches them from memory
// while it tests, where it would otherwise wait for them.
constexpr std::size_t kAhead = 2 * kPiece;

// Asks for the 64 bytes at `p` to be brought into the cache.
[[gnu::always_inline]] inline void Prefetch(const std::uint8_t* p) { __builtin_prefetch(p); }

// Above this many candidates in a piece, the whole piece is tested at once.
constexpr std::size_t kDenseAbove = 24;

// Room for the columns of a piece, the column after it, and what a vector
// of eight columns reads past the last.
constexpr std::size_t kColumns = kChunksPerPiece + 8;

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
std::uint64_t Word(const std::uint8_t* p) {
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

// ---------------------------------------------------------------------------
// One byte at a time.

// Whether the bytes at `p` pass the filter for `kind`.
template <int kind>
bool Passes(const std::uint8_t* p) {
  if constexpr (kind == kKindV1) {
    return (p[13] == 0x0A || p[13] == 0x0C || p[13] == 0x18) && (p[12] | p[14]) == 0;
  } else {
    return p[17] == 0x64 && p[21] == 0x19 && p[28] == 0x59;
  }
}

// The filter: the candidates of `chunks` columns from `p` that hold the
// rarest bytes of a record, into `out`.
template <int kind>
Passed FilterPlain(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* ahead,
                   ColumnBits& out) {
  Passed passed;
  for (std::size_t c = 0; c < chunks; ++c) {
    Prefetch(ahead + c * kChunk);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kChunk; ++i) {
      bits |= static_cast<std::uint64_t>(Passes<kind>(p + c * kChunk + i)) << i;
    }
    out[c] = bits;
    passed.Add(c, bits);
  }
  return passed;
}

// Fills the class words of `chunks` columns from `p` into column `first`
// onwards.
template <int kind>
void ClassifyPlain(const std::uint8_t* p, std::size_t chunks, ClassBits& out, std::size_t first) {
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t zero = 0;
    std::uint64_t low = 0;
    std::uint64_t x64 = 0;
    std::uint64_t x0F = 0;
    for (std::size_t i = 0; i < kChunk; ++i) {
      const std::uint8_t b = p[c * kChunk + i];
      zero |= std::uint64_t{b == 0} << i;
      low |= std::uint64_t{(b & kLowBits<kind>) == 0} << i;
      x64 |= std::uint64_t{b == 0x64} << i;
      x0F |= std::uint64_t{b == 0x0F} << i;
    }
    out.zero[first + c] = zero;
    out.low[first + c] = low;
    out.x64[first + c] = x64;
    out.x0F[first + c] = x0F;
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

// The whole test of a piece of `chunks` columns from `p` with the filter's
// `candidates`; `after` holds the 64 bytes behind the piece.
template <int kind>
void DensePlain(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* after,
                const ColumnBits& candidates, ClassBits& classes, ColumnBits& out) {
  ClassifyPlain<kind>(p, chunks, classes, 0);
  ClassifyPlain<kind>(after, 1, classes, chunks);
  CombinePlain<kind>(classes, candidates, chunks, out);
}

// ---------------------------------------------------------------------------
// 16 bytes at a time.

#if defined(__SSE2__)
#define VELOR_SCAN_SSE2 1

__m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i Equal16(__m128i v, int value) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)));
}

// The bits of the bytes of `v` that are all ones, moved up by `shift`.
std::uint64_t Bits16(__m128i v, unsigned shift) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << shift;
}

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

template <int kind>
void DenseSse2(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* after,
               const ColumnBits& candidates, ClassBits& classes, ColumnBits& out) {
  ClassifySse2<kind>(p, chunks, classes, 0);
  ClassifySse2<kind>(after, 1, classes, chunks);
  CombinePlain<kind>(classes, candidates, chunks, out);
}
#endif

// ---------------------------------------------------------------------------
// 32 bytes at a time (AVX2) and 64 (AVX-512), chosen at run time.

#if defined(__x86_64__) || defined(__i386__)
#define VELOR_SCAN_WIDE 1

#define VELOR_AVX2 gnu::target("avx2,popcnt,bmi")
#define VELOR_AVX512 gnu::target("avx2,popcnt,bmi,avx512f,avx512bw,avx512vbmi2")

[[VELOR_AVX2, gnu::always_inline]] inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[VELOR_AVX2, gnu::always_inline]] inline __m256i Equal32(__m256i v, int value) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(value)));
}

// The bits of the bytes of `v` that are all ones, moved up by `shift`.
[[VELOR_AVX2, gnu::always_inline]] inline std::uint64_t Bits32(__m256i v, unsigned shift) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v))) << shift;
}

// A table that byte shuffles look the record types up in, once for each
// 16 bytes: each of 0x0A, 0x0C and 0x18 finds itself under its low four
// bits, every other byte something else (0xFF, or 0 for the bytes from
// 0x80 on).
constexpr std::uint8_t kRecordTypes[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0x0A, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF};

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
  ClassifyAvx2<kind>(after, 1, classes, chunks);
  CombineAvx2<kind>(classes, candidates, chunks, out);
}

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

#undef VELOR_AVX2
#undef VELOR_AVX512
#endif

// ---------------------------------------------------------------------------
// The scan.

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

// kBest runs the single pass where the processor has it, the 32-byte
// stages where it has them.
template <int kind>
PieceTest PieceTestFor(ScanWidth width) {
  switch (width) {
#ifdef VELOR_SCAN_WIDE
    case ScanWidth::kBest:
      if (ScanWidthAvailable(ScanWidth::k64)) return PieceAvx512<kind>;
      if (ScanWidthAvailable(ScanWidth::k32))
        return TwoStages<kind, FilterAvx2<kind>, DenseAvx2<kind>>;
      return PieceTestFor<kind>(ScanWidth::k16);
    case ScanWidth::k64:
      return PieceAvx512<kind>;
    case ScanWidth::k32:
      return TwoStages<kind, FilterAvx2<kind>, DenseAvx2<kind>>;
#endif
#ifdef VELOR_SCAN_SSE2
    case ScanWidth::k16:
      return TwoStages<kind, FilterSse2<kind>, DenseSse2<kind>>;
#endif
    default:
      return TwoStages<kind, FilterPlain<kind>, DensePlain<kind>>;
  }
}

template <int kind>
bool ScanKind(const std::uint8_t* blocks, std::size_t end, ScanWidth width,
              FontIdConsumer& consumer) {
  constexpr std::size_t kStep = kind == kKindV1 ? kStepV1 : kStepV2;
  constexpr std::size_t kIdAt = kind == kKindV1 ? 10 : 5;
  const PieceTest test = PieceTestFor<kind>(width);
  // Every test writes the words it reads, so the room is not cleared first.
  Scratch scratch;
  std::size_t pos = 0;  // the next candidate
  for (std::size_t start = 0; start < end; start += kPiece) {
    const std::uint8_t* piece = blocks + start;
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
      if (pos > base) mask &= ~std::uint64_t{0} << (pos - base);
      while (mask != 0) {
        const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(mask));
        if (!consumer.Take(IdAt(blocks + p + kIdAt))) return false;
        // One step on, but never past the start of the next block.
        const std::size_t blockEnd = (p / kBlockSize + 1) * kBlockSize;
        pos = std::min(p + kStep, blockEnd);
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
  if (!name.fits()) return kStatusNotFound;
  BlockReader reader(platform, name.view());
  const int status = WalkBlocks(reader, window, [&](const std::uint8_t* blocks, std::size_t count) {
    return ScanFontBlocks(blocks, count, kind, consumer);
  });
  return status == kEndOfBlocks ? kStatusOk : status;
}

}  // namespace velor
