// The loops for AVX2, chosen at run time when the processor has it.
#include "search/kernels.h"

#include <immintrin.h>

// Supplies 32-byte AVX2 operations to the shared search loops; the macro and Isa must precede the
// include that instantiates them.
#define KERNEL_TARGET __attribute__((target("avx2")))

namespace quarnix::search::kernels {
namespace {

struct Isa {
    using Vector = __m256i;
    using Hits = __m256i;
    using Mask = std::uint32_t;
    static constexpr std::size_t width = 32;

    KERNEL_TARGET static Vector load(const std::uint8_t* at) {
        // Unaligned load, since a start plus an anchor offset can fall on any address.
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    KERNEL_TARGET static Vector splat(std::uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    KERNEL_TARGET static Hits equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
    KERNEL_TARGET static Hits either(Hits a, Hits b) { return _mm256_or_si256(a, b); }
    KERNEL_TARGET static Hits both(Hits a, Hits b) { return _mm256_and_si256(a, b); }
    // Equal bytes are 0xFF, so bit i of the mask is byte i's result.
    KERNEL_TARGET static Mask mask(Hits hits) { return static_cast<Mask>(_mm256_movemask_epi8(hits)); }
    static int lowest(Mask bits) { return __builtin_ctz(bits); }
    // Undefined for zero, like lowest, so the loops test hits first; 0x100 gives 31 - 23 = 8.
    static int highest(Mask bits) { return 31 - __builtin_clz(bits); }
};

}  // namespace
}  // namespace quarnix::search::kernels

#include "search/kernel_loops.h"

namespace quarnix::search::kernels {
// The extern declaration in kernels.h gives this const external linkage.
const Loops avx2Loops = isaLoops;
}
