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

// The scan works in two passes over pieces of the buffer. The first sorts
// every byte into the classes the record patterns test (zero, 0x19, ...)
// and keeps, per class and per 64 bytes, a word with one bit per byte. The
// second tests 64 candidate offsets at a time against every byte of the
// pattern by shifting and combining these words, so that its time does not
// depend on what the bytes hold. Only the first pass uses vector
// instructions, of the widest kind the processor has.
constexpr std::size_t kChunk = 64;
constexpr std::size_t kPiece = 4096;
constexpr std::size_t kChunksPerPiece = kPiece / kChunk;
static_assert(kBlockSize % kChunk == 0 && kPiece % kBlockSize == 0);

// The classes of each kind. GWE v1: zero, 0x01, and the three record types
// 0x0A, 0x0C, 0x18 as one class. GWE v2: zero, 0x04, 0x64, 0x19, 0x0F, 0x59.
constexpr int kClasses = 6;
struct ClassBits {
  std::uint64_t bits[kClasses][kChunksPerPiece + 1];
};

// Fills the class words of `chunks` chunks of 64 bytes from `p` into
// column `first` onwards.
using Classifier = void (*)(const std::uint8_t* p, std::size_t chunks, int kind, ClassBits& out,
                            std::size_t first);

void ClassifyPlain(const std::uint8_t* p, std::size_t chunks, int kind, ClassBits& out,
                   std::size_t first) {
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t bits[kClasses] = {};
    for (std::size_t i = 0; i < kChunk; ++i) {
      const std::uint8_t b = p[c * kChunk + i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (b == 0) bits[0] |= bit;
      if (kind == kKindV1) {
        if (b == 0x01) bits[1] |= bit;
        if (b == 0x0A || b == 0x0C || b == 0x18) bits[2] |= bit;
      } else {
        if (b == 0x04) bits[1] |= bit;
        if (b == 0x64) bits[2] |= bit;
        if (b == 0x19) bits[3] |= bit;
        if (b == 0x0F) bits[4] |= bit;
        if (b == 0x59) bits[5] |= bit;
      }
    }
    for (int k = 0; k < kClasses; ++k) out.bits[k][first + c] = bits[k];
  }
}

#if defined(__SSE2__)
#define VELOR_SCAN_SSE2 1

// The class words of 16 bytes at `p`, into the bits from `shift` on.
template <int kind>
[[gnu::always_inline]] inline void Classify16(const std::uint8_t* p,
                                              std::uint64_t (&bits)[kClasses], unsigned shift) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto mask = [&](int value) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value))))))
           << shift;
  };
  bits[0] |= mask(0x00);
  if constexpr (kind == kKindV1) {
    bits[1] |= mask(0x01);
    bits[2] |= mask(0x0A) | mask(0x0C) | mask(0x18);
  } else {
    bits[1] |= mask(0x04);
    bits[2] |= mask(0x64);
    bits[3] |= mask(0x19);
    bits[4] |= mask(0x0F);
    bits[5] |= mask(0x59);
  }
}

template <int kind>
void ClassifySse2Kind(const std::uint8_t* p, std::size_t chunks, ClassBits& out,
                      std::size_t first) {
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t bits[kClasses] = {};
    for (unsigned q = 0; q < 4; ++q) Classify16<kind>(p + c * kChunk + 16 * q, bits, 16 * q);
    for (int k = 0; k < kClasses; ++k) out.bits[k][first + c] = bits[k];
  }
}

void ClassifySse2(const std::uint8_t* p, std::size_t chunks, int kind, ClassBits& out,
                  std::size_t first) {
  if (kind == kKindV1) return ClassifySse2Kind<kKindV1>(p, chunks, out, first);
  ClassifySse2Kind<kKindV2>(p, chunks, out, first);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VELOR_SCAN_WIDE 1

// The bits of the bytes of `v` equal to `value`, moved up by `shift`.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Mask32(__m256i v, int value,
                                                                        unsigned shift) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
             _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(value))))))
         << shift;
}

template <int kind>
[[gnu::target("avx2")]] void ClassifyAvx2Kind(const std::uint8_t* p, std::size_t chunks,
                                              ClassBits& out, std::size_t first) {
  for (std::size_t c = 0; c < chunks; ++c) {
    std::uint64_t bits[kClasses] = {};
    for (unsigned h = 0; h < 2; ++h) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + c * kChunk + 32 * h));
      const unsigned shift = 32 * h;
      bits[0] |= Mask32(v, 0x00, shift);
      if constexpr (kind == kKindV1) {
        bits[1] |= Mask32(v, 0x01, shift);
        bits[2] |= Mask32(v, 0x0A, shift) | Mask32(v, 0x0C, shift) | Mask32(v, 0x18, shift);
      } else {
        bits[1] |= Mask32(v, 0x04, shift);
        bits[2] |= Mask32(v, 0x64, shift);
        bits[3] |= Mask32(v, 0x19, shift);
        bits[4] |= Mask32(v, 0x0F, shift);
        bits[5] |= Mask32(v, 0x59, shift);
      }
    }
    for (int k = 0; k < kClasses; ++k) out.bits[k][first + c] = bits[k];
  }
}

[[gnu::target("avx2")]] void ClassifyAvx2(const std::uint8_t* p, std::size_t chunks, int kind,
                                          ClassBits& out, std::size_t first) {
  if (kind == kKindV1) return ClassifyAvx2Kind<kKindV1>(p, chunks, out, first);
  ClassifyAvx2Kind<kKindV2>(p, chunks, out, first);
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline std::uint64_t Mask64(__m512i v,
                                                                                    int value) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(value)));
}

template <int kind>
[[gnu::target("avx512f,avx512bw")]] void ClassifyAvx512Kind(const std::uint8_t* p,
                                                            std::size_t chunks, ClassBits& out,
                                                            std::size_t first) {
  for (std::size_t c = 0; c < chunks; ++c) {
    const __m512i v = _mm512_loadu_si512(p + c * kChunk);
    out.bits[0][first + c] = Mask64(v, 0x00);
    if constexpr (kind == kKindV1) {
      out.bits[1][first + c] = Mask64(v, 0x01);
      out.bits[2][first + c] = Mask64(v, 0x0A) | Mask64(v, 0x0C) | Mask64(v, 0x18);
    } else {
      out.bits[1][first + c] = Mask64(v, 0x04);
      out.bits[2][first + c] = Mask64(v, 0x64);
      out.bits[3][first + c] = Mask64(v, 0x19);
      out.bits[4][first + c] = Mask64(v, 0x0F);
      out.bits[5][first + c] = Mask64(v, 0x59);
    }
  }
}

[[gnu::target("avx512f,avx512bw")]] void ClassifyAvx512(const std::uint8_t* p, std::size_t chunks,
                                                        int kind, ClassBits& out,
                                                        std::size_t first) {
  if (kind == kKindV1) return ClassifyAvx512Kind<kKindV1>(p, chunks, out, first);
  ClassifyAvx512Kind<kKindV2>(p, chunks, out, first);
}
#endif

// The class word `k` of column `c` shifted down by `by` (1 to 63) bytes,
// the next column's bits filling in from the top: bit i tells about the
// byte `by` places after candidate i.
template <unsigned by>
[[gnu::always_inline]] inline std::uint64_t At(const ClassBits& classes, int k, std::size_t c) {
  static_assert(by > 0 && by < 64);
#ifdef __SIZEOF_INT128__
  // One double shift instruction where the processor has it.
  const unsigned __int128 both =
      (static_cast<unsigned __int128>(classes.bits[k][c + 1]) << 64) | classes.bits[k][c];
  return static_cast<std::uint64_t>(both >> by);
#else
  return (classes.bits[k][c] >> by) | (classes.bits[k][c + 1] << (64 - by));
#endif
}

// Candidates of column `c` that hold the rarest bytes of a record of
// `kind`; a cheap first look that clears most columns.
template <int kind>
[[gnu::always_inline]] inline bool MayMatch(const ClassBits& classes, std::size_t c) {
  if constexpr (kind == kKindV1) {
    return (At<13>(classes, 2, c) & At<12>(classes, 0, c) & At<14>(classes, 0, c)) != 0;
  } else {
    return (At<21>(classes, 3, c) & At<24>(classes, 4, c) & At<28>(classes, 5, c)) != 0;
  }
}

// The candidates of column `c` where a whole record of `kind` with a
// non-zero identifier starts, one bit each.
template <int kind>
[[gnu::always_inline]] inline std::uint64_t Matches(const ClassBits& classes, std::size_t c) {
  const std::uint64_t zero = classes.bits[0][c];
  if constexpr (kind == kKindV1) {
    // Byte 0 is 0x00 or 0x01; 4, 5, 7, 8, 9, 12 and 14 are zero; byte 13
    // is one of the three record types; the identifier at 10 and 11 is not 0.
    return (zero | classes.bits[1][c]) & At<4>(classes, 0, c) & At<5>(classes, 0, c) &
           At<7>(classes, 0, c) & At<8>(classes, 0, c) & At<9>(classes, 0, c) &
           At<12>(classes, 0, c) & At<14>(classes, 0, c) & At<13>(classes, 2, c) &
           ~(At<10>(classes, 0, c) & At<11>(classes, 0, c));
  } else {
    // Byte 0 is neither 0x00 nor 0x04; the listed bytes are zero or hold
    // their marks; the identifier at 5 and 6 is not 0.
    const std::uint64_t zeros =
        At<1>(classes, 0, c) & At<2>(classes, 0, c) & At<3>(classes, 0, c) & At<4>(classes, 0, c) &
        At<7>(classes, 0, c) & At<9>(classes, 0, c) & At<19>(classes, 0, c) &
        At<20>(classes, 0, c) & At<22>(classes, 0, c) & At<23>(classes, 0, c) &
        At<25>(classes, 0, c) & At<26>(classes, 0, c) & At<29>(classes, 0, c) &
        At<30>(classes, 0, c) & At<31>(classes, 0, c);
    const std::uint64_t marks = At<17>(classes, 2, c) & At<18>(classes, 2, c) &
                                At<21>(classes, 3, c) & At<24>(classes, 4, c) &
                                At<28>(classes, 5, c);
    return ~(zero | classes.bits[1][c]) & zeros & marks &
           ~(At<5>(classes, 0, c) & At<6>(classes, 0, c));
  }
}

template <int kind>
bool ScanKind(const std::uint8_t* blocks, std::size_t end, Classifier classify,
              FontIdConsumer& consumer) {
  constexpr std::size_t kStep = kind == kKindV1 ? kStepV1 : kStepV2;
  constexpr std::size_t kIdAt = kind == kKindV1 ? 10 : 5;
  ClassBits classes;
  std::size_t pos = 0;  // the next candidate
  for (std::size_t start = 0; start < end; start += kPiece) {
    const std::size_t chunks = std::min(kPiece, end - start) / kChunk;
    classify(blocks + start, chunks, kind, classes, 0);
    // The chunk after the piece: the next piece's first, or the 32
    // readable bytes behind the last block and zeros after them.
    if (start + chunks * kChunk < end) {
      classify(blocks + start + chunks * kChunk, 1, kind, classes, chunks);
    } else {
      std::uint8_t behind[kChunk] = {};
      std::memcpy(behind, blocks + end, 32);
      classify(behind, 1, kind, classes, chunks);
    }
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t base = start + c * kChunk;
      if (pos >= base + kChunk || !MayMatch<kind>(classes, c)) continue;
      std::uint64_t mask = Matches<kind>(classes, c);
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

Classifier ClassifierFor(ScanWidth width) {
  switch (width) {
#ifdef VELOR_SCAN_WIDE
    case ScanWidth::k64:
      return ClassifyAvx512;
    case ScanWidth::k32:
      return ClassifyAvx2;
#endif
#ifdef VELOR_SCAN_SSE2
    case ScanWidth::k16:
      return ClassifySse2;
#endif
    default:
      return ClassifyPlain;
  }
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
      return __builtin_cpu_supports("avx2");
    case ScanWidth::k64:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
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
  if (width == ScanWidth::kBest) {
    width = ScanWidthAvailable(ScanWidth::k64)   ? ScanWidth::k64
            : ScanWidthAvailable(ScanWidth::k32) ? ScanWidth::k32
            : ScanWidthAvailable(ScanWidth::k16) ? ScanWidth::k16
                                                 : ScanWidth::kPlain;
  }
  const Classifier classify = ClassifierFor(width);
  const std::size_t end = count * kBlockSize;
  if (kind == kKindV1) return ScanKind<kKindV1>(blocks, end, classify, consumer);
  if (kind == kKindV2) return ScanKind<kKindV2>(blocks, end, classify, consumer);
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
