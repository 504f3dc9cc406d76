// The loops for AVX-512 (with its byte instructions, BW), chosen at run time
// when the processor has them.
#include "search/kernels.h"

#include <immintrin.h>

// Gives the search loops 64-byte steps: Isa wraps the AVX-512 operations, and isaLoops goes out
// under the name avx512Loops for the matcher to pick. The attribute lets single functions use the
// intrinsics without the whole file being built for AVX-512, so they may run only once the
// processor has been checked.
#define KERNEL_TARGET __attribute__((target("avx512f,avx512bw")))

namespace quarnix::search::kernels {
namespace {

struct Isa {
    using Vector = __m512i;
    using Hits = __mmask64;
    using Mask = std::uint64_t;
    static constexpr std::size_t width = 64;

    KERNEL_TARGET static Vector load(const std::uint8_t* at) { return _mm512_loadu_si512(at); }
    KERNEL_TARGET static Vector splat(std::uint8_t byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
    KERNEL_TARGET static Hits equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
    KERNEL_TARGET static Hits either(Hits a, Hits b) { return _kor_mask64(a, b); }
    KERNEL_TARGET static Hits both(Hits a, Hits b) { return _kand_mask64(a, b); }
    KERNEL_TARGET static Mask mask(Hits hits) { return _cvtmask64_u64(hits); }
    // Bit k stands for byte k; `bits` must not be zero, for which the builtin is undefined.
    static int lowest(Mask bits) { return __builtin_ctzll(bits); }
    static int highest(Mask bits) { return 63 - __builtin_clzll(bits); }
};

}  // namespace
}  // namespace quarnix::search::kernels

#include "search/kernel_loops.h"

namespace quarnix::search::kernels {
const Loops avx512Loops = isaLoops;
}
