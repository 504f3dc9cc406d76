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

template <int firstCount, int secondCount>
KERNEL_TARGET std::size_t findFirstLoop(const Plan& plan, const std::uint8_t* data, std::size_t begin,
                                        std::size_t end) {
    Isa::Vector firstValues[firstCount], secondValues[secondCount];
    splatAnchor<firstCount>(plan.first, firstValues);
    splatAnchor<secondCount>(plan.second, secondValues);
    const std::uint8_t* first = data + plan.first.offset;
    const std::uint8_t* second = data + plan.second.offset;
    std::size_t at = begin;
    for (; end - at >= Isa::width; at += Isa::width) {
        for (Isa::Mask hits = candidates<firstCount, secondCount>(first, second, at, firstValues, secondValues);
             hits != 0; hits &= hits - 1) {
            const std::size_t start = at + Isa::lowest(hits);
            if (plan.verify(plan.context, data + start)) return start;
        }
    }
    for (; at < end; ++at)
        if (plan.verify(plan.context, data + at)) return at;
    return notFound;
}

template <int firstCount, int secondCount>
KERNEL_TARGET std::size_t findLastLoop(const Plan& plan, const std::uint8_t* data, std::size_t begin,
                                       std::size_t end) {
    Isa::Vector firstValues[firstCount], secondValues[secondCount];
    splatAnchor<firstCount>(plan.first, firstValues);
    splatAnchor<secondCount>(plan.second, secondValues);
    const std::uint8_t* first = data + plan.first.offset;
    const std::uint8_t* second = data + plan.second.offset;
    std::size_t stop = end;
    for (; stop - begin >= Isa::width; stop -= Isa::width) {
        const std::size_t at = stop - Isa::width;
        for (Isa::Mask hits = candidates<firstCount, secondCount>(first, second, at, firstValues, secondValues);
             hits != 0;) {
            const int bit = Isa::highest(hits);
            if (plan.verify(plan.context, data + at + bit)) return at + static_cast<std::size_t>(bit);
            hits &= ~(Isa::Mask{1} << bit);
        }
    }
    for (; stop > begin; --stop)
        if (plan.verify(plan.context, data + stop - 1)) return stop - 1;
    return notFound;
}

constexpr Loops isaLoops = {
    {findFirstLoop<1, 1>, findFirstLoop<1, 2>, findFirstLoop<1, 4>, findFirstLoop<2, 2>, findFirstLoop<2, 4>,
     findFirstLoop<4, 4>},
    {findLastLoop<1, 1>, findLastLoop<1, 2>, findLastLoop<1, 4>, findLastLoop<2, 2>, findLastLoop<2, 4>,
     findLastLoop<4, 4>},
};

}  // namespace
}  // namespace quarnix::search::kernels
