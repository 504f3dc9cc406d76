// The matcher: choosing its anchors, its loops, and verifying a candidate.
#include "search/matcher.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <utility>

namespace quarnix::search {

// --- The instruction set

Isa bestIsa() {
    // A function-local static is set up once, even with several threads calling, so the processor
    // is asked a single time.
    static const Isa best = [] {
        // Fills in what __builtin_cpu_supports reads, which may not have happened yet if this runs
        // during static initialisation.
        __builtin_cpu_init();
        // Both are required: the 64-byte loops compare bytes into a 64-bit mask, which is a BW
        // instruction. With the foundation alone the choice falls through to AVX2.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return Isa::Avx512;
        if (__builtin_cpu_supports("avx2")) return Isa::Avx2;
        return Isa::Sse2;
    }();
    return best;
}

std::vector<Isa> supportedIsas() {
    std::vector<Isa> isas{Isa::Sse2};
    // Relies on the enum being declared from the smallest set to the largest, each taken to imply
    // those before it.
    if (bestIsa() >= Isa::Avx2) isas.push_back(Isa::Avx2);
    if (bestIsa() >= Isa::Avx512) isas.push_back(Isa::Avx512);
    return isas;
}

// --- The anchors

namespace {

// A rough guess of how often a byte turns up in the files people search:
// zero most of all, then 0xFF, blanks, letters and digits, lower case above
// upper case. Anchors on rare bytes keep the candidates, each verified
// separately, few in zero-filled images and in text.
int commonness(std::uint8_t byte) {
    if (byte == 0x00) return 100;
    if (byte == 0xFF) return 40;
    if (byte == ' ' || byte == '\n') return 30;
    if (byte >= 'a' && byte <= 'z') return 20;
    if ((byte >= '0' && byte <= '9') || byte == '\r' || byte == '\t') return 12;
    // Lower case and digits have returned above, so the second range adds just punctuation.
    // Control bytes and those from 0x7F to 0xFE fall through to 1.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0x21 && byte < 0x7F)) return 8;
    return 1;
}

constexpr int anchorLimit = 4;  // values one anchor can test

// The position lets a candidate through on any of its bytes, so their weights add up: "e" or "E"
// is 20 + 8 = 28.
int classCommonness(const ByteClass& byteClass) {
    int sum = 0;
    for (std::uint8_t byte : byteClass.members()) sum += commonness(byte);
    return sum;
}

kernels::Anchor anchorAt(const Pattern& pattern, std::size_t offset) {
    kernels::Anchor anchor;
    anchor.offset = offset;
    const auto members = pattern.classes[offset].members();
    // The loops test 1, 2 or 4 values, so a class of three is rounded up and its last member
    // repeated: {a, b, c} becomes a, b, c, c, which accepts nothing extra.
    anchor.count = members.size() == 1 ? 1 : members.size() == 2 ? 2 : 4;
    for (int k = 0; k < anchor.count; ++k)
        anchor.values[k] = members[std::min(static_cast<std::size_t>(k), members.size() - 1)];
    return anchor;
}

// The two positions least likely to match by chance, far apart on a tie;
// both the same when only one position can be an anchor.
std::vector<std::size_t> chooseAnchors(const Pattern& pattern) {
    std::vector<std::size_t> eligible;
    for (std::size_t k = 0; k < pattern.length(); ++k)
        if (pattern.classes[k].size() <= anchorLimit) eligible.push_back(k);
    if (eligible.empty()) return {};
    auto commonnessAt = [&](std::size_t k) { return classCommonness(pattern.classes[k]); };
    // Among equals min_element returns the earliest position.
    const std::size_t first = *std::min_element(eligible.begin(), eligible.end(), [&](std::size_t a, std::size_t b) {
        return commonnessAt(a) < commonnessAt(b);
    });
    // Rarer first, then farther from the first anchor: a pair far apart
    // lets fewer starts through in a text that repeats itself.
    auto secondKey = [&](std::size_t k) {
        const std::size_t distance = k > first ? k - first : first - k;
        // The distance is negated so that the farther position compares as smaller. In 00 00 00 00
        // the first anchor is 0, and the keys of 1, 2 and 3 end in -1, -2 and -3, so 3 becomes the
        // second.
        return std::pair{commonnessAt(k), -static_cast<std::ptrdiff_t>(distance)};
    };
    std::optional<std::size_t> second;
    for (std::size_t k : eligible)
        if (k != first && (!second || secondKey(k) < secondKey(*second))) second = k;
    return {first, second.value_or(first)};
}

kernels::Shape shapeOf(int firstCount, int secondCount) {
    // Reads the two counts as decimal digits: 1 and 4 make 14. The smaller count must come first,
    // since 41 would end up in the default; the constructor swaps the anchors to ensure it.
    switch (firstCount * 10 + secondCount) {
    case 11: return kernels::OneOne;
    case 12: return kernels::OneTwo;
    case 14: return kernels::OneFour;
    case 22: return kernels::TwoTwo;
    case 24: return kernels::TwoFour;
    default: return kernels::FourFour;
    }
}

const kernels::Loops& loopsFor(Isa isa) {
    switch (isa) {
    case Isa::Avx512: return kernels::avx512Loops;
    case Isa::Avx2: return kernels::avx2Loops;
    case Isa::Sse2: break;
    }
    return kernels::sse2Loops;
}

}  // namespace

// --- The matcher

Matcher::Matcher(Pattern pattern, Isa isa) : pattern_(std::move(pattern)) {
    assert(pattern_.length() > 0);
    assert(isa <= bestIsa());
    const bool exact = pattern_.alternatives.empty() &&
                       std::all_of(pattern_.classes.begin(), pattern_.classes.end(),
                                   [](const ByteClass& byteClass) { return byteClass.size() == 1; });
    // Left empty for other patterns, which is how matchesAt knows to go position by position.
    if (exact)
        for (const ByteClass& byteClass : pattern_.classes) exact_.push_back(byteClass.members().front());

    const auto anchors = chooseAnchors(pattern_);
    // The anchors hold the rarest bytes, so checking them first rejects a wrong start soonest.
    checkOrder_ = anchors;
    for (std::size_t k = 0; k < pattern_.length(); ++k)
        if (!pattern_.classes[k].isAny() && std::find(anchors.begin(), anchors.end(), k) == anchors.end())
            checkOrder_.push_back(k);
    // Without anchors the loop pointers stay null; the find functions test anchored_ before they
    // call through them.
    if (anchors.empty()) return;

    anchored_ = true;
    const std::size_t distinctAnchors = anchors[0] == anchors[1] ? 1 : 2;
    anchorsSuffice_ = pattern_.alternatives.empty() && checkOrder_.size() == anchors.size() - 2 + distinctAnchors;
    first_ = anchorAt(pattern_, anchors[0]);
    second_ = anchorAt(pattern_, anchors[1]);
    // Each anchor carries its own offset, so their order is free and can follow what shapeOf
    // needs.
    if (first_.count > second_.count) std::swap(first_, second_);
    const auto shape = shapeOf(first_.count, second_.count);
    findFirst_ = loopsFor(isa).first[shape];
    findLast_ = loopsFor(isa).last[shape];
    findAll_ = loopsFor(isa).all[shape];
}

// Made afresh for each search: it holds `this`, and a stored copy would point at the old object
// after the matcher is copied or moved.
kernels::Plan Matcher::plan() const {
    return {first_, second_, &Matcher::verify, this, anchorsSuffice_, pattern_.length()};
}

std::size_t Matcher::findFirst(const std::uint8_t* data, std::size_t begin, std::size_t end) const {
    if (begin >= end) return npos;
    // Without an anchor each start counts as a match, so the nearest one is the answer; findLast
    // likewise takes end - 1.
    if (!anchored_) return begin;
    return findFirst_(plan(), data, begin, end);
}

std::size_t Matcher::findLast(const std::uint8_t* data, std::size_t begin, std::size_t end) const {
    if (begin >= end) return npos;
    if (!anchored_) return end - 1;
    return findLast_(plan(), data, begin, end);
}

std::size_t Matcher::findAll(const std::uint8_t* data, std::size_t begin, std::size_t end, std::size_t* out,
                             std::size_t capacity) const {
    if (begin >= end || capacity == 0) return 0;
    if (anchored_) return findAll_(plan(), data, begin, end, out, capacity);
    std::size_t count = 0;
    // Steps by the whole length so that matches do not overlap: length 3 over [0, 10) gives 0, 3,
    // 6 and 9.
    for (std::size_t at = begin; at < end && count < capacity; at += length()) out[count++] = at;
    return count;
}

bool Matcher::matchesAt(const std::uint8_t* at) const {
    // Reads length() bytes from `at`, as the checks below may too, so the caller must have that
    // many there.
    if (!exact_.empty()) return std::memcmp(at, exact_.data(), exact_.size()) == 0;
    for (std::size_t k : checkOrder_)
        if (!pattern_.classes[k].contains(at[k])) return false;
    // The classes have passed by now, but they judge each byte alone; this rejects mixtures of two
    // variants. Every entry must have one choice that fits as a whole.
    for (const Alternatives& alternatives : pattern_.alternatives) {
        const auto& choices = alternatives.choices;
        if (std::none_of(choices.begin(), choices.end(), [&](const std::vector<std::uint8_t>& choice) {
                return std::memcmp(at + alternatives.offset, choice.data(), choice.size()) == 0;
            }))
            return false;
    }
    return true;
}

// A static function with an untyped first argument, so that the loops can call back without
// knowing Matcher. The pointer must be the one plan() put in.
bool Matcher::verify(const void* matcher, const std::uint8_t* at) {
    return static_cast<const Matcher*>(matcher)->matchesAt(at);
}

}  // namespace quarnix::search
