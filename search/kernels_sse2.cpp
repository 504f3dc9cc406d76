// The loops for SSE2, which every x86-64 has.
#include "search/kernels.h"

#include <emmintrin.h>

#define KERNEL_TARGET

namespace quarnix::search::kernels {
namespace {

// Sixteen bytes a step. A comparison here yields a vector with 0xFF in each equal byte and 0x00
// elsewhere, so Hits is a vector too and is combined with plain bitwise operations.
struct Isa {
    using Vector = __m128i;
    using Hits = __m128i;
    using Mask = std::uint32_t;
    static constexpr std::size_t width = 16;

    static Vector load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    static Vector splat(std::uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static Hits equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    static Hits either(Hits a, Hits b) { return _mm_or_si128(a, b); }
    static Hits both(Hits a, Hits b) { return _mm_and_si128(a, b); }
    // Takes the top bit of each byte: byte 0 lands in bit 0, and bits 16 to 31 stay zero.
    static Mask mask(Hits hits) { return static_cast<Mask>(_mm_movemask_epi8(hits)); }
    static int lowest(Mask bits) { return __builtin_ctz(bits); }
    // For 0x12, 27 leading zeros give 31 - 27 = 4; zero is not allowed.
    static int highest(Mask bits) { return 31 - __builtin_clz(bits); }
};

}  // namespace
}  // namespace quarnix::search::kernels

#include "search/kernel_loops.h"

namespace quarnix::search::kernels {
const Loops sse2Loops = isaLoops;
}
