// The font scan one byte at a time: the test of a piece where the processor
// has no vector instructions the scan uses.
#include "docscan/font_scan_pieces.h"

namespace velor::scan_pieces {

namespace {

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

// The whole test of a piece of `chunks` columns from `p` with the filter's
// `candidates`; `after` holds the 64 bytes behind the piece.
template <int kind>
void DensePlain(const std::uint8_t* p, std::size_t chunks, const std::uint8_t* after,
                const ColumnBits& candidates, ClassBits& classes, ColumnBits& out) {
  ClassifyPlain<kind>(p, chunks, classes, 0);
  ClassifyPlain<kind>(after, 1, classes, chunks);
  CombinePlain<kind>(classes, candidates, chunks, out);
}

}  // namespace

template <int kind>
PieceTest PlainPieceTest() {
  return TwoStages<kind, FilterPlain<kind>, DensePlain<kind>>;
}

template PieceTest PlainPieceTest<kKindV1>();
template PieceTest PlainPieceTest<kKindV2>();

}  // namespace velor::scan_pieces
