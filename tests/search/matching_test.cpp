// Matches found by the matcher and by the searches of a snapshot, against a
// plain reference that tries every position: with every instruction set, the
// document cut into pieces of every size that matters, forward, backward,
// wrapping around, counted and listed; past 4 GiB; and the ends of a search
// whose reads fail.
#include "search/search.h"
#include "tests/support/fake_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

using namespace quarnix::search;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the parsed pattern or throws std::bad_variant_access, so a mistyped pattern stops its test
// rather than letting it run with something else.
Pattern hex(const char* text) { return std::get<Pattern>(parseHexPattern(text)); }
// Passes true for ignoring case, so a text pattern here can hold several byte values per class
// and, where two cases differ in more than one byte, alternatives as well.
Pattern text(const char* utf8, TextEncoding encoding) {
    return std::get<Pattern>(encodeTextPattern(utf8, encoding, true));
}

// --- The reference

bool referenceMatchesAt(const Pattern& pattern, const Bytes& bytes, std::uint64_t at) {
    // Has to come first: it keeps the indexing below inside the document, and a match cut off by
    // the end of the document is no match.
    if (at + pattern.length() > bytes.size()) return false;
    for (std::size_t k = 0; k < pattern.length(); ++k)
        if (!pattern.classes[k].contains(bytes[at + k])) return false;
    // The classes judge each byte alone, so they cannot tell a mix of two cases from a real one.
    // At each group's offset at least one choice must therefore match as a whole, and one group
    // without such a choice rejects the position.
    for (const auto& alternatives : pattern.alternatives) {
        bool any = false;
        for (const auto& choice : alternatives.choices)
            any |= std::equal(choice.begin(), choice.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + alternatives.offset));
        if (!any) return false;
    }
    return true;
}

// Lists each position that matches, in ascending order and with overlaps: 00 00 00 in a run of
// five zeros gives 0, 1 and 2. expectedFind and nonOverlapping both depend on that order.
std::vector<std::uint64_t> referenceStarts(const Pattern& pattern, const Bytes& bytes) {
    std::vector<std::uint64_t> starts;
    for (std::uint64_t at = 0; at < bytes.size(); ++at)
        if (referenceMatchesAt(pattern, bytes, at)) starts.push_back(at);
    return starts;
}

// Keeps matches greedily from the left, as a count or a list is expected to: starts 0, 1, 2, 3 of
// a two-byte pattern leave 0 and 2. A dropped match does not block the one after it.
std::vector<std::uint64_t> nonOverlapping(const std::vector<std::uint64_t>& starts, std::size_t length) {
    std::vector<std::uint64_t> kept;
    for (std::uint64_t at : starts)
        if (kept.empty() || at >= kept.back() + length) kept.push_back(at);
    return kept;
}

// The defaults matter for NotFound: the tests compare `at` and `wrapped` then too, so a search
// that finds nothing must leave 0 and false.
struct Expected {
    SearchStatus status;
    std::uint64_t at = 0;
    bool wrapped = false;
};

// One pass over ascending starts. With starts 10, 50, 90 and origin 50, forward gives 50 and
// backward gives 10, since a match at the origin itself counts as ahead. Forward from 95 wraps to
// 10; backward from 10 wraps to 90.
Expected expectedFind(const std::vector<std::uint64_t>& starts, SearchKind kind, std::uint64_t origin) {
    std::optional<std::uint64_t> near, far;  // before wrapping, after
    for (std::uint64_t at : starts) {
        if (kind == SearchKind::FindForward) {
            // Forward wants the lowest start on either side of the origin, so the first one seen
            // is kept.
            if (at >= origin && !near) near = at;
            if (at < origin && !far) far = at;
        } else {
            // Backward wants the highest start on either side, so each later one replaces the one
            // before.
            if (at < origin) near = at;
            if (at >= origin) far = at;
        }
    }
    if (near) return {SearchStatus::Found, *near, false};
    if (far) return {SearchStatus::Found, *far, true};
    return {SearchStatus::NotFound};
}

// --- Documents to search

// Random bytes, mostly those the pattern is made of so that partial matches
// abound, with whole matches planted among them, some overlapping.
Bytes documentFor(const Pattern& pattern, std::size_t size, std::mt19937& random) {
    // These two bytes keep the alphabet from being empty for a pattern of wildcards only, where
    // the remainder below would divide by zero.
    Bytes alphabet{0x00, 0x5A};
    // Wildcards are left out because they would add every byte value and make partial matches
    // rare.
    for (const auto& byteClass : pattern.classes)
        if (!byteClass.isAny())
            for (std::uint8_t byte : byteClass.members()) alphabet.push_back(byte);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = alphabet[random() % alphabet.size()];
    // The size check keeps `size - pattern.length() + 1` from wrapping around in unsigned
    // arithmetic. A later plant may overwrite an earlier one, so twelve is no promise of the
    // number of matches; the tests take that from referenceStarts.
    for (int planted = 0; planted < 12 && size >= pattern.length(); ++planted) {
        const std::size_t at = random() % (size - pattern.length() + 1);
        for (std::size_t k = 0; k < pattern.length(); ++k) {
            const auto members = pattern.classes[k].members();
            bytes[at + k] = members[random() % members.size()];
        }
        // Bytes picked class by class may mix two cases, such as D0 80, which is no match. Writing
        // one whole choice over them makes the plant a real one.
        for (const auto& alternatives : pattern.alternatives) {
            const auto& choice = alternatives.choices[random() % alternatives.choices.size()];
            std::copy(choice.begin(), choice.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + alternatives.offset));
        }
    }
    return bytes;
}

struct NamedPattern {
    const char* name;
    Pattern pattern;
};

std::vector<NamedPattern> patterns() {
    Bytes longBytes;
    std::string longHex;
    // Gives the pairs 10 to 79, each read as one hex byte, so 70 bytes in all, more than a 64-byte
    // vector holds. Starting at 10 keeps every number at two digits; a single digit would be
    // refused as unpaired.
    for (int k = 0; k < 70; ++k) longHex += std::to_string(10 + k % 90) + " ";
    return {
        {"one byte", hex("41")},
        {"two bytes", hex("41 42")},
        {"a wildcard inside", hex("DE AD ?? EF")},
        {"wildcards at both ends", hex("?? 41 ?? ?? 42 ??")},
        {"wildcards only", hex("?? ??")},
        {"zeros", hex("00 00 00")},
        {"longer than a vector", hex(longHex.c_str())},
        {"Latin-1 ignoring case", text("aBc", TextEncoding::Latin1)},
        {"UTF-16LE ignoring case, with the Kelvin sign", text("Ka", TextEncoding::Utf16LE)},
        {"UTF-8 ignoring case, cases apart in two bytes", text("\xD1\x80z", TextEncoding::Utf8)},
        {"UTF-16BE ignoring case", text("\xCF\x83x", TextEncoding::Utf16BE)},
    };
}

// --- The matcher over contiguous bytes

TEST(Matcher, FindsWhatTheReferenceFindsWithEveryInstructionSet) {
    // A fixed seed makes the same documents and ranges on each run, so a failure can be repeated.
    std::mt19937 random(21);
    for (const auto& [name, pattern] : patterns()) {
        const Bytes bytes = documentFor(pattern, 3000, random);
        const auto starts = referenceStarts(pattern, bytes);
        // One past the last start that fits: 3000 bytes and a four-byte pattern give 2997, and the
        // match at 2996 ends with the last byte. The ranges below are half-open ranges of starts,
        // not of bytes, so a match may reach past `end`.
        const std::size_t lastStart = bytes.size() - pattern.length() + 1;
        std::vector<std::pair<std::size_t, std::size_t>> ranges{
            {0, lastStart}, {1, lastStart}, {0, 1}, {5, 70}, {lastStart - 40, lastStart}, {100, 100}};
        // Two equal draws make an empty range, which is a valid case like {100, 100} above.
        for (int k = 0; k < 30; ++k) {
            const std::size_t a = random() % lastStart, b = random() % lastStart;
            ranges.emplace_back(std::min(a, b), std::max(a, b));
        }
        for (Isa isa : supportedIsas()) {
            const Matcher matcher(pattern, isa);
            for (auto [begin, end] : ranges) {
                // npos stays when no start lies in the range, and is what findFirst and findLast
                // must then return.
                std::size_t first = Matcher::npos, last = Matcher::npos;
                for (std::uint64_t at : starts)
                    if (at >= begin && at < end) {
                        if (first == Matcher::npos) first = at;
                        last = at;
                    }
                const auto context = std::string(name) + " isa " + std::to_string(static_cast<int>(isa)) + " in [" +
                                     std::to_string(begin) + ", " + std::to_string(end) + ")";
                EXPECT_EQ(matcher.findFirst(bytes.data(), begin, end), first) << context;
                EXPECT_EQ(matcher.findLast(bytes.data(), begin, end), last) << context;
                // All of them, three at a time, each batch going on after the last one's end.
                std::vector<std::uint64_t> inRange, all;
                for (std::uint64_t at : starts)
                    if (at >= begin && at < end) inRange.push_back(at);
                std::size_t batch[3];
                // `found` starts at 3 only to enter the loop. A full batch may have more behind
                // it, so exactly three matches take a second call that returns none; a short batch
                // ends the loop.
                for (std::size_t from = begin, found = 3; found == 3;) {
                    found = matcher.findAll(bytes.data(), from, end, batch, 3);
                    all.insert(all.end(), batch, batch + found);
                    // Going on behind the whole match keeps batches from overlapping each other.
                    // This can put `from` beyond `end` when the last match starts just before it,
                    // and findAll must then find nothing.
                    if (found > 0) from = batch[found - 1] + pattern.length();
                }
                // Overlaps are resolved among the starts in the range only: a match that starts
                // before `begin` does not block one inside.
                EXPECT_EQ(all, nonOverlapping(inRange, pattern.length())) << context;
            }
        }
    }
}

TEST(Matcher, ReadsNoByteOutsideTheRangeItIsGiven) {
    // The bytes sit at the very end of their block: AddressSanitizer sees a
    // vector load that runs past them.
    const Pattern pattern = hex("41 ?? 42");
    for (std::size_t size = 3; size < 200; ++size) {
        auto block = std::make_unique<std::uint8_t[]>(size);
        std::fill_n(block.get(), size, std::uint8_t{0x41});
        // The only 0x42 is the last byte, so the single match starts at size - 3 and ends with the
        // block, while the other positions match on their first byte and fail later.
        block[size - 1] = 0x42;
        for (Isa isa : supportedIsas()) {
            const Matcher matcher(pattern, isa);
            // The end of the range is size - 2, one past the only start that matches, so the
            // search has to read right up to the block's last byte but no further.
            EXPECT_EQ(matcher.findFirst(block.get(), 0, size - 2), size - 3);
            EXPECT_EQ(matcher.findLast(block.get(), 0, size - 2), size - 3);
        }
    }
}

// --- Searches of a snapshot cut into pieces

std::vector<std::vector<std::size_t>> pieceSizesFor(std::size_t length) {
    // Sizes around the pattern's length and around 64 bytes put cuts inside, just before and just
    // after a match. 100000 exceeds the 2000-byte document and leaves it whole.
    std::vector<std::vector<std::size_t>> sizes{{1}, {2}, {length}, {length + 1}, {63}, {64}, {65}, {1000},
                                                {1, 5, 2, 70}, {100000}};
    // A one-byte pattern would otherwise ask for pieces of no bytes.
    if (length > 1) sizes.push_back({length - 1});
    return sizes;
}

TEST(SnapshotSearch, FindsWhatTheReferenceFindsAcrossPiecesOfEverySize) {
    std::mt19937 random(20);
    for (const auto& [name, pattern] : patterns()) {
        const Bytes bytes = documentFor(pattern, 2000, random);
        const auto starts = referenceStarts(pattern, bytes);
        // For the pattern of two wildcards each start from 0 to 1998 matches, and 1000 of them
        // remain here.
        const auto counted = nonOverlapping(starts, pattern.length());
        for (Isa isa : supportedIsas()) {
            const Matcher matcher(pattern, isa);
            for (const auto& pieceSizes : pieceSizesFor(pattern.length())) {
                const FakeSnapshot snapshot(bytes, pieceSizes);
                const auto context = std::string(name) + " isa " + std::to_string(static_cast<int>(isa)) +
                                     " pieces of " + std::to_string(pieceSizes.front());
                for (std::uint64_t origin : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{777},
                                             std::uint64_t{1999}, std::uint64_t{2000}, std::uint64_t{5000}}) {
                    for (SearchKind kind : {SearchKind::FindForward, SearchKind::FindBackward}) {
                        // An origin past the end must act as the end: forward from 5000 a match is
                        // reached only by wrapping, while backward the last match is found without
                        // it.
                        const auto expected = expectedFind(starts, kind, std::min<std::uint64_t>(origin, 2000));
                        const auto result = runSearch(snapshot, matcher, {kind, origin});
                        ASSERT_EQ(result.status, expected.status) << context << " from " << origin;
                        EXPECT_EQ(result.at, expected.at) << context << " from " << origin;
                        EXPECT_EQ(result.wrapped, expected.wrapped) << context << " from " << origin;
                    }
                }
                const auto count = runSearch(snapshot, matcher, {SearchKind::Count});
                EXPECT_EQ(count.count, counted.size()) << context;
                const auto list = runSearch(snapshot, matcher, {SearchKind::List});
                // Asserted rather than expected, since the loop below would index past the end of
                // a shorter list.
                ASSERT_EQ(list.matches.size(), counted.size()) << context;
                for (std::size_t k = 0; k < counted.size(); ++k) EXPECT_EQ(list.matches[k], counted[k]) << context;
                EXPECT_EQ(list.status, counted.empty() ? SearchStatus::NotFound : SearchStatus::Found);
            }
        }
    }
}

TEST(SnapshotSearch, CountsAcrossTheSlicesOfOneLongSpan) {
    // A long span is searched a slice at a time, and a match that reaches
    // past the end of a slice must keep the next one from overlapping it.
    Bytes bytes(std::size_t{4} << 20, 0x00);
    // Puts 41 five times around 1, 2 and 3 MiB, from edge - 3 to edge + 1. The matches kept are
    // edge - 3 and edge - 1, six in all. The second covers the edge, so a search that started
    // afresh there would wrongly add one at the edge itself.
    for (std::size_t edge = std::size_t{1} << 20; edge < bytes.size(); edge += std::size_t{1} << 20)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(edge - 3), 5, 0x41);
    const Pattern pattern = hex("41 41");
    const auto expected = nonOverlapping(referenceStarts(pattern, bytes), pattern.length());
    // A single piece as long as the document makes it one span, so any division into slices is the
    // search's own.
    const auto list = runSearch(FakeSnapshot(bytes, {bytes.size()}), Matcher(pattern), {SearchKind::List});
    ASSERT_EQ(list.matches.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(list.matches[k], expected[k]);
}

TEST(SnapshotSearch, IgnoringCaseTakesNoMixOfTwoCases) {
    // U+0440 (D1 80) and U+0420 (D0 A0) match; D0 80 and D1 A0 are other letters.
    const Bytes bytes{0xD0, 0x80, 0xD1, 0xA0, 0xD0, 0xA0, 0xD1, 0x80};
    const Matcher matcher(text("\xD1\x80", TextEncoding::Utf8));
    // Each byte here passes its class at 0, 2, 4 and 6, so only the choices rule out 0 and 2.
    // Pieces of three bytes also cut the false match at 2 in half.
    const auto list = runSearch(FakeSnapshot(bytes, {3}), matcher, {SearchKind::List});
    ASSERT_EQ(list.matches.size(), 2u);
    EXPECT_EQ(list.matches[0], 4u);
    EXPECT_EQ(list.matches[1], 6u);
}

TEST(SnapshotSearch, FindsNothingInADocumentShorterThanThePattern) {
    const Matcher matcher(hex("41 42 43"));
    // With fewer bytes than the pattern, length minus pattern length would wrap around in unsigned
    // arithmetic; the empty document is also searched backward from an origin past its end.
    for (const Bytes& bytes : {Bytes{}, Bytes{0x41, 0x42}}) {
        const FakeSnapshot snapshot(bytes, {1});
        EXPECT_EQ(runSearch(snapshot, matcher, {SearchKind::FindForward, 0}).status, SearchStatus::NotFound);
        EXPECT_EQ(runSearch(snapshot, matcher, {SearchKind::FindBackward, 2}).status, SearchStatus::NotFound);
        EXPECT_EQ(runSearch(snapshot, matcher, {SearchKind::Count}).count, 0u);
    }
}

// --- Long documents

TEST(SnapshotSearch, BackwardFindsAMatchAcrossTheEdgeOfItsChunks) {
    // Backward, the document is taken in chunks from the origin down; a match
    // whose start is in one chunk and whose end is in the next is the first
    // chunk's to find.
    const std::uint64_t origin = 3 * detail::backwardChunk;
    const std::uint64_t edge = origin - detail::backwardChunk;  // the first start of the first chunk
    const Matcher matcher(hex("DE AD BE EF"));
    // From edge - 3 only the last byte lies at or above the edge, from edge - 1 only the first
    // lies below it, and from the edge itself the match is wholly above.
    for (std::uint64_t at : {edge - 3, edge - 1, edge}) {
        SparseSnapshot snapshot(origin + 100);
        snapshot.plant(at, {0xDE, 0xAD, 0xBE, 0xEF});
        // A second match far below: if the one at the edge were missed, the search would report 5
        // instead.
        snapshot.plant(5, {0xDE, 0xAD, 0xBE, 0xEF});
        const auto result = runSearch(snapshot, matcher, {SearchKind::FindBackward, origin});
        EXPECT_EQ(result.status, SearchStatus::Found);
        EXPECT_EQ(result.at, at);
    }
}

TEST(SnapshotSearch, FindsAndCountsMatchesPast4GiB) {
    const std::uint64_t gib4 = std::uint64_t{1} << 32;
    SparseSnapshot snapshot(gib4 + (std::uint64_t{64} << 20));
    // The first two straddle 2 GiB and 4 GiB, where a signed or an unsigned 32-bit offset would
    // overflow; the third, cut to 32 bits, would come out as 12345.
    const std::vector<std::uint64_t> planted{(std::uint64_t{1} << 31) - 1, gib4 - 2, gib4 + 12345};
    for (std::uint64_t at : planted) snapshot.plant(at, {0xDE, 0xAD, 0xBE, 0xEF});
    const Matcher matcher(hex("DE AD BE EF"));

    const auto forward = runSearch(snapshot, matcher, {SearchKind::FindForward, gib4 - 100});
    EXPECT_EQ(forward.at, gib4 - 2);
    // One past the start of the match just found, which is how a caller steps to the next one
    // without meeting the same match again.
    const auto next = runSearch(snapshot, matcher, {SearchKind::FindForward, gib4 - 1});
    EXPECT_EQ(next.at, gib4 + 12345);
    const auto backward = runSearch(snapshot, matcher, {SearchKind::FindBackward, snapshot.length()});
    EXPECT_EQ(backward.at, gib4 + 12345);
    // One past the last start, so nothing is left ahead and the search must wrap to the first
    // match.
    const auto wrapped = runSearch(snapshot, matcher, {SearchKind::FindForward, gib4 + 12346});
    EXPECT_EQ(wrapped.at, planted[0]);
    EXPECT_TRUE(wrapped.wrapped);

    const auto list = runSearch(snapshot, matcher, {SearchKind::List});
    ASSERT_EQ(list.matches.size(), planted.size());
    for (std::size_t k = 0; k < planted.size(); ++k) EXPECT_EQ(list.matches[k], planted[k]);
}

// --- Reads that fail

TEST(SnapshotSearch, EndsWithTheFailureOfARead) {
    struct Case {
        SearchRequest request;
        ReadStatus failure;
        SearchStatus status;
    };
    const Case cases[] = {
        {{SearchKind::FindForward, 0}, ReadStatus::Failed, SearchStatus::ReadFailed},
        {{SearchKind::FindForward, 0}, ReadStatus::Changed, SearchStatus::FileChanged},
        {{SearchKind::FindBackward, 400}, ReadStatus::Failed, SearchStatus::ReadFailed},
        {{SearchKind::Count}, ReadStatus::Changed, SearchStatus::FileChanged},
        {{SearchKind::List}, ReadStatus::Failed, SearchStatus::ReadFailed},
    };
    // The only match lies beyond the failing read.
    Bytes bytes(400, 0x00);
    bytes[300] = 0x41;
    bytes[301] = 0x42;
    const Matcher matcher(hex("41 42"));
    for (const auto& c : cases) {
        FakeSnapshot snapshot(bytes, {64});
        // Fails at 200, before the match at 300. The backward search from 400 must report the
        // failure as well, although the match lies between its origin and the failing byte.
        snapshot.failAt(200, c.failure);
        EXPECT_EQ(runSearch(snapshot, matcher, c.request).status, c.status);
    }
    // A match found before the failing read is found.
    FakeSnapshot snapshot(bytes, {64});
    // In pieces of 64 bytes the match lies in 256 to 319 and the failure in 320 to 383, so a
    // forward search has its answer before it needs the failing piece.
    snapshot.failAt(350, ReadStatus::Failed);
    const auto found = runSearch(snapshot, matcher, {SearchKind::FindForward, 0});
    EXPECT_EQ(found.status, SearchStatus::Found);
    EXPECT_EQ(found.at, 300u);
}

}  // namespace
