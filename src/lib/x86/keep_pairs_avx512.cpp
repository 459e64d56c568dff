// The pairs a run of draws keeps, with AVX-512: 32 attempts a step.
#include "cpu.h"

#if PRIMEPAIRS_X86_64

#include "draw_index.h"

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

// An attempt's two indices are a 16-bit lane, the first in its low byte:
// the lane's low byte becomes first + 16 * second, and the lanes whose
// flag is set are packed down, a byte each.
PRIMEPAIRS_TARGET_AVX512 std::size_t keep_pairs_avx512(const std::uint8_t *at, std::size_t flags, std::uint8_t *pairs)
{
    const __m512i indices = _mm512_loadu_si512(at);
    const __m512i lanes = _mm512_or_si512(_mm512_and_si512(indices, _mm512_set1_epi16(0x000F)),
                                          _mm512_and_si512(_mm512_srli_epi16(indices, 4), _mm512_set1_epi16(0x00F0)));
    // A flag is 0 or 1, in the attempt's first byte.
    const __mmask64 kept = _mm512_test_epi8_mask(_mm512_loadu_si512(at + flags), _mm512_set1_epi16(0x00FF));
    const __m512i packed = _mm512_maskz_compress_epi8(kept, lanes);
    // The low 32 bytes, by a mask: a compressing store to memory is slow.
    _mm512_mask_storeu_epi8(pairs, 0xFFFFFFFF, packed);
    return static_cast<std::size_t>(std::popcount(kept));
}

} // namespace primepairs_detail

#endif
