// The vector loops under the matcher, one set for each instruction set. They
// find candidates by two anchor positions of the pattern, tested a vector of
// start positions at a time, and leave the rest of the pattern to a verifier.
// This header and the loops use no library code, so that nothing compiled
// for a newer instruction set can be taken by the linker for a plain x86-64
// copy of the same function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnix::search::kernels {

inline constexpr std::size_t notFound = ~std::size_t{0};

// A position of the pattern the loop tests directly: the byte there must be
// one of `values[0..count)`. `count` is 1, 2 or 4 (a set of three repeats one).
struct Anchor {
    std::size_t offset = 0;
    std::uint8_t values[4] = {};
    int count = 1;
};

struct Plan {
    Anchor first, second;
    // Whether the whole pattern matches at `at`, called for each start both
    // anchors let through.
    bool (*verify)(const void* context, const std::uint8_t* at) = nullptr;
    const void* context = nullptr;
    // The anchors are all there is to the pattern (two exact bytes, one
    // letter): a start both let through matches without the verifier.
    bool anchorsSuffice = false;
    std::size_t length = 0;  // of the pattern
};

// The first (or last) start in [begin, end) at which the pattern matches;
// `data` holds the bytes [begin, end + pattern length - 1).
using FindFunction = std::size_t (*)(const Plan& plan, const std::uint8_t* data, std::size_t begin, std::size_t end);

// Every match starting in [begin, end) that does not overlap the one before
// it, left to right, into out[0, capacity); returns how many. A caller given
// `capacity` goes on after the last of them.
using FindAllFunction = std::size_t (*)(const Plan& plan, const std::uint8_t* data, std::size_t begin,
                                        std::size_t end, std::size_t* out, std::size_t capacity);

// The anchor shapes, each plan put in order so that first.count <= second.count.
enum Shape { OneOne, OneTwo, OneFour, TwoTwo, TwoFour, FourFour, shapeCount };

struct Loops {
    FindFunction first[shapeCount];
    FindFunction last[shapeCount];
    FindAllFunction all[shapeCount];
};

extern const Loops sse2Loops;
extern const Loops avx2Loops;
extern const Loops avx512Loops;

}  // namespace quarnix::search::kernels
