// The loops of kernels.h written once over an instruction set's vector
// operations. Included only by kernels_*.cpp, each after defining
// KERNEL_TARGET (the target attribute every function here carries) and its
// `Isa` struct: everything is in an unnamed namespace, so each file has its
// own copies, compiled for its own instruction set.
//
// Isa provides: Vector, Hits (compare results), Mask (one bit a byte),
// width, load, splat, equal, either, both, mask, lowest and highest bit.

namespace quarnix::search::kernels {
namespace {

template <int count>
KERNEL_TARGET inline Isa::Hits anchorHits(Isa::Vector bytes, const Isa::Vector* values) {
    Isa::Hits hits = Isa::equal(bytes, values[0]);
    for (int k = 1; k < count; ++k) hits = Isa::either(hits, Isa::equal(bytes, values[k]));
    return hits;
}

template <int count>
KERNEL_TARGET inline void splatAnchor(const Anchor& anchor, Isa::Vector* values) {
    for (int k = 0; k < count; ++k) values[k] = Isa::splat(anchor.values[k]);
}

// The starts [at, at + width) that both anchors let through, one bit each.
template <int firstCount, int secondCount>
KERNEL_TARGET inline Isa::Mask candidates(const std::uint8_t* first, const std::uint8_t* second, std::size_t at,
                                          const Isa::Vector* firstValues, const Isa::Vector* secondValues) {
    return Isa::mask(Isa::both(anchorHits<firstCount>(Isa::load(first + at), firstValues),
                               anchorHits<secondCount>(Isa::load(second + at), secondValues)));
}

// The vector registers do not survive the call to the verifier, so the hot
// loops run in functions of their own that call nothing: each returns the
// next block of `width` starts with a candidate, two blocks a round, or
// where it stopped with no hits when fewer than `width` starts are left.
template <int firstCount, int secondCount>
KERNEL_TARGET __attribute__((noinline)) std::size_t nextHitsForward(const Plan& plan, const std::uint8_t* data,
                                                                     std::size_t at, std::size_t end, Isa::Mask& hits) {
    Isa::Vector firstValues[firstCount], secondValues[secondCount];
    splatAnchor<firstCount>(plan.first, firstValues);
    splatAnchor<secondCount>(plan.second, secondValues);
    const std::uint8_t* first = data + plan.first.offset;
    const std::uint8_t* second = data + plan.second.offset;
    for (; end - at >= 2 * Isa::width; at += 2 * Isa::width) {
        const Isa::Mask low = candidates<firstCount, secondCount>(first, second, at, firstValues, secondValues);
        const Isa::Mask high =
            candidates<firstCount, secondCount>(first, second, at + Isa::width, firstValues, secondValues);
        if ((low | high) == 0) continue;
        hits = low != 0 ? low : high;
        return low != 0 ? at : at + Isa::width;
    }
    hits = end - at >= Isa::width ? candidates<firstCount, secondCount>(first, second, at, firstValues, secondValues) : 0;
    return hits != 0 || end - at < Isa::width ? at : at + Isa::width;
}

// The same from `stop` down: the block [result, result + width), or `stop`
// with no hits when fewer than `width` starts are left above `begin`.
template <int firstCount, int secondCount>
KERNEL_TARGET __attribute__((noinline)) std::size_t nextHitsBackward(const Plan& plan, const std::uint8_t* data,
                                                                      std::size_t begin, std::size_t stop,
                                                                      Isa::Mask& hits) {
    Isa::Vector firstValues[firstCount], secondValues[secondCount];
    splatAnchor<firstCount>(plan.first, firstValues);
    splatAnchor<secondCount>(plan.second, secondValues);
    const std::uint8_t* first = data + plan.first.offset;
    const std::uint8_t* second = data + plan.second.offset;
    for (; stop - begin >= 2 * Isa::width; stop -= 2 * Isa::width) {
        const Isa::Mask high =
            candidates<firstCount, secondCount>(first, second, stop - Isa::width, firstValues, secondValues);
        const Isa::Mask low =
            candidates<firstCount, secondCount>(first, second, stop - 2 * Isa::width, firstValues, secondValues);
        if ((low | high) == 0) continue;
        hits = high != 0 ? high : low;
        return high != 0 ? stop - Isa::width : stop - 2 * Isa::width;
    }
    if (stop - begin < Isa::width) {
        hits = 0;
        return stop;
    }
    hits = candidates<firstCount, secondCount>(first, second, stop - Isa::width, firstValues, secondValues);
    return stop - Isa::width;
}

// The hits of one block at `at`, for the starts left over at an end.
template <int firstCount, int secondCount>
KERNEL_TARGET Isa::Mask lastHits(const Plan& plan, const std::uint8_t* data, std::size_t at) {
    Isa::Vector firstValues[firstCount], secondValues[secondCount];
    splatAnchor<firstCount>(plan.first, firstValues);
    splatAnchor<secondCount>(plan.second, secondValues);
    return candidates<firstCount, secondCount>(data + plan.first.offset, data + plan.second.offset, at, firstValues,
                                               secondValues);
}

template <int firstCount, int secondCount>
KERNEL_TARGET std::size_t findFirstLoop(const Plan& plan, const std::uint8_t* data, std::size_t begin,
                                        std::size_t end) {
    std::size_t at = begin;
    while (end - at >= Isa::width) {
        Isa::Mask hits;
        at = nextHitsForward<firstCount, secondCount>(plan, data, at, end, hits);
        if (hits == 0) continue;
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t start = at + static_cast<std::size_t>(Isa::lowest(hits));
            if (plan.anchorsSuffice || plan.verify(plan.context, data + start)) return start;
        }
        at += Isa::width;
    }
    if (at == end) return notFound;
    if (end - begin < Isa::width) {
        for (; at < end; ++at)
            if (plan.verify(plan.context, data + at)) return at;
        return notFound;
    }
    // The last starts: one more block, ending at `end`, less those seen.
    const std::size_t block = end - Isa::width;
    for (Isa::Mask hits = lastHits<firstCount, secondCount>(plan, data, block) & (~Isa::Mask{0} << (at - block));
         hits != 0; hits &= hits - 1) {
        const std::size_t start = block + static_cast<std::size_t>(Isa::lowest(hits));
        if (plan.anchorsSuffice || plan.verify(plan.context, data + start)) return start;
    }
    return notFound;
}

template <int firstCount, int secondCount>
KERNEL_TARGET std::size_t findLastLoop(const Plan& plan, const std::uint8_t* data, std::size_t begin,
                                       std::size_t end) {
    std::size_t stop = end;
    while (stop - begin >= Isa::width) {
        Isa::Mask hits;
        const std::size_t at = nextHitsBackward<firstCount, secondCount>(plan, data, begin, stop, hits);
        while (hits != 0) {
            const int bit = Isa::highest(hits);
            if (plan.anchorsSuffice || plan.verify(plan.context, data + at + bit))
                return at + static_cast<std::size_t>(bit);
            hits &= ~(Isa::Mask{1} << bit);
        }
        stop = at;
    }
    if (stop == begin) return notFound;
    if (end - begin < Isa::width) {
        for (; stop > begin; --stop)
            if (plan.verify(plan.context, data + stop - 1)) return stop - 1;
        return notFound;
    }
    // The first starts: one more block, from `begin`, less those seen.
    for (Isa::Mask hits = lastHits<firstCount, secondCount>(plan, data, begin) &
                          ((Isa::Mask{1} << (stop - begin)) - 1);
         hits != 0;) {
        const int bit = Isa::highest(hits);
        if (plan.anchorsSuffice || plan.verify(plan.context, data + begin + bit))
            return begin + static_cast<std::size_t>(bit);
        hits &= ~(Isa::Mask{1} << bit);
    }
    return notFound;
}

// Takes the matches among `hits`, the starts from `block` on, that begin at
// or after `next`; false once `out` is full.
template <int firstCount, int secondCount>
KERNEL_TARGET inline bool takeMatches(const Plan& plan, const std::uint8_t* data, std::size_t block, Isa::Mask hits,
                                      std::size_t& next, std::size_t* out, std::size_t& count,
                                      std::size_t capacity) {
    auto fromNext = [&] { return next - block >= Isa::width ? Isa::Mask{0} : ~Isa::Mask{0} << (next - block); };
    if (next > block) hits &= fromNext();
    while (hits != 0) {
        const std::size_t start = block + static_cast<std::size_t>(Isa::lowest(hits));
        if (!plan.anchorsSuffice && !plan.verify(plan.context, data + start)) {
            hits &= hits - 1;
            continue;
        }
        out[count++] = start;
        next = start + plan.length;
        if (count == capacity) return false;
        hits &= fromNext();
    }
    return true;
}

template <int firstCount, int secondCount>
KERNEL_TARGET std::size_t findAllLoop(const Plan& plan, const std::uint8_t* data, std::size_t begin,
                                      std::size_t end, std::size_t* out, std::size_t capacity) {
    std::size_t count = 0, next = begin, at = begin;
    while (at < end && end - at >= Isa::width) {
        Isa::Mask hits;
        at = nextHitsForward<firstCount, secondCount>(plan, data, at, end, hits);
        if (hits == 0) continue;
        if (!takeMatches<firstCount, secondCount>(plan, data, at, hits, next, out, count, capacity)) return count;
        at = next > at + Isa::width ? next : at + Isa::width;
    }
    if (at >= end) return count;
    if (end - begin < Isa::width) {
        for (at = at > next ? at : next; at < end; ++at) {
            if (!plan.verify(plan.context, data + at)) continue;
            out[count++] = at;
            if (count == capacity) return count;
            at += plan.length - 1;
        }
        return count;
    }
    // The last starts: one more block, ending at `end`, less those seen.
    const std::size_t block = end - Isa::width;
    if (next < at) next = at;
    takeMatches<firstCount, secondCount>(plan, data, block, lastHits<firstCount, secondCount>(plan, data, block), next,
                                         out, count, capacity);
    return count;
}

constexpr Loops isaLoops = {
    {findFirstLoop<1, 1>, findFirstLoop<1, 2>, findFirstLoop<1, 4>, findFirstLoop<2, 2>, findFirstLoop<2, 4>,
     findFirstLoop<4, 4>},
    {findLastLoop<1, 1>, findLastLoop<1, 2>, findLastLoop<1, 4>, findLastLoop<2, 2>, findLastLoop<2, 4>,
     findLastLoop<4, 4>},
    {findAllLoop<1, 1>, findAllLoop<1, 2>, findAllLoop<1, 4>, findAllLoop<2, 2>, findAllLoop<2, 4>,
     findAllLoop<4, 4>},
};

}  // namespace
}  // namespace quarnix::search::kernels
