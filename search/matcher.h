// A compiled pattern that finds its matches in contiguous memory, with the
// vector loops of the best instruction set the processor has.
#pragma once

#include "search/kernels.h"
#include "search/pattern.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnix::search {

enum class Isa { Sse2, Avx2, Avx512 };

// The best instruction set this processor (and its system) runs.
Isa bestIsa();
// Every instruction set this processor runs, SSE2 first.
std::vector<Isa> supportedIsas();

class Matcher {
public:
    static constexpr std::size_t npos = kernels::notFound;

    // `pattern` must not be empty. `isa` must be one of supportedIsas().
    explicit Matcher(Pattern pattern, Isa isa = bestIsa());

    std::size_t length() const { return pattern_.length(); }
    const Pattern& pattern() const { return pattern_; }

    // The first (or last) start in [begin, end) of a match, or npos; `data`
    // holds the bytes [begin, end + length() - 1).
    std::size_t findFirst(const std::uint8_t* data, std::size_t begin, std::size_t end) const;
    std::size_t findLast(const std::uint8_t* data, std::size_t begin, std::size_t end) const;

    // Every match starting in [begin, end) that does not overlap the one
    // before it, left to right, into out[0, capacity); returns how many.
    // Given `capacity`, go on from the last one's end.
    std::size_t findAll(const std::uint8_t* data, std::size_t begin, std::size_t end, std::size_t* out,
                        std::size_t capacity) const;

    bool matchesAt(const std::uint8_t* at) const;

private:
    kernels::Plan plan() const;
    static bool verify(const void* matcher, const std::uint8_t* at);

    Pattern pattern_;
    // The pattern's bytes when it has no wildcard and no sets: one memcmp.
    std::vector<std::uint8_t> exact_;
    // The positions to check, anchors first, wildcards left out.
    std::vector<std::size_t> checkOrder_;
    bool anchored_ = false;  // false for a pattern of wildcards only
    bool anchorsSuffice_ = false;
    kernels::Anchor first_, second_;
    kernels::FindFunction findFirst_ = nullptr;
    kernels::FindFunction findLast_ = nullptr;
    kernels::FindAllFunction findAll_ = nullptr;
};

}  // namespace quarnix::search
