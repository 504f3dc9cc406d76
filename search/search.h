// Searches of a document snapshot: the first match from an offset on, the
// last one before it, each wrapping around at the end, and every match.
//
// A Snapshot is anything with
//     std::uint64_t length() const;
//     template <typename Fn> Status forEachSpan(std::uint64_t from, std::uint64_t to, Fn&& fn) const;
// visiting the bytes [from, to) in order as fn(at, data, size) -> bool (false
// stops the visit), where Status is an enum with Ok, Failed (a read of the
// file failed) and Changed (another program changed the file).
#pragma once

#include "search/matcher.h"
#include "search/scanner.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace quarnix::search {

enum class SearchKind {
    FindForward,   // the first match starting at or after the origin
    FindBackward,  // the last match starting before the origin
    Count,         // the non-overlapping matches of the whole document
    List,          // the same, with their offsets
};

struct SearchRequest {
    SearchKind kind = SearchKind::FindForward;
    std::uint64_t origin = 0;
    // List: at most this many offsets (0: no bound). A list that would grow
    // past it ends TooMany, so that a caller who must keep something for
    // every match can refuse before it has no memory left.
    std::uint64_t listLimit = 0;
};

enum class SearchStatus { Found, NotFound, Cancelled, ReadFailed, FileChanged, NoMemory, TooMany };

struct SearchResult {
    SearchStatus status = SearchStatus::NotFound;
    // A find: where the match starts, and whether it was found only past the
    // end of the document (before the start, backward), from the other end.
    std::uint64_t at = 0;
    bool wrapped = false;
    // Count and List: the matches, Found when there is at least one. After a
    // failure or cancel, those found until then; TooMany keeps the list's
    // first listLimit.
    std::uint64_t count = 0;
    MatchOffsets matches;
};

namespace detail {

enum class LegEnd { Done, Cancelled, ReadFailed, FileChanged, TooMany };

// Runs the scanner over the bytes [from, to) of the snapshot.
template <class Snapshot>
LegEnd scanBytes(const Snapshot& snapshot, SpanScanner& scanner, std::uint64_t from, std::uint64_t to) {
    const auto status = snapshot.forEachSpan(
        from, to, [&](std::uint64_t at, const std::uint8_t* data, std::size_t size) { return scanner.feed(at, data, size); });
    using Status = decltype(status);
    if (status == Status::Failed) return LegEnd::ReadFailed;
    if (status == Status::Changed) return LegEnd::FileChanged;
    if (scanner.overLimit()) return LegEnd::TooMany;
    return scanner.cancelled() ? LegEnd::Cancelled : LegEnd::Done;
}

struct Leg {
    LegEnd end = LegEnd::Done;
    std::optional<std::uint64_t> match;
};

// The first match starting in [from, to).
template <class Snapshot>
Leg firstIn(const Snapshot& snapshot, const Matcher& matcher, std::uint64_t from, std::uint64_t to,
            SearchControl& control) {
    SpanScanner scanner(matcher, ScanMode::First, from, to, control);
    const auto end = scanBytes(snapshot, scanner, from, std::min(to + matcher.length() - 1, snapshot.length()));
    return {end, scanner.match()};
}

// The snapshot is visited forward only, so a backward search takes it in
// chunks from the end, each visited forward, and stops at the first chunk
// that holds a match.
inline constexpr std::uint64_t backwardChunk = std::uint64_t{8} << 20;

// The last match starting in [from, to).
template <class Snapshot>
Leg lastIn(const Snapshot& snapshot, const Matcher& matcher, std::uint64_t from, std::uint64_t to,
           SearchControl& control) {
    while (to > from) {
        const std::uint64_t chunkFrom = to - std::min(backwardChunk, to - from);
        SpanScanner scanner(matcher, ScanMode::Last, chunkFrom, to, control);
        const auto end =
            scanBytes(snapshot, scanner, chunkFrom, std::min(to + matcher.length() - 1, snapshot.length()));
        if (end != LegEnd::Done || scanner.match()) return {end, scanner.match()};
        to = chunkFrom;
    }
    return {};
}

inline SearchStatus statusOf(LegEnd end) {
    switch (end) {
    case LegEnd::Cancelled: return SearchStatus::Cancelled;
    case LegEnd::ReadFailed: return SearchStatus::ReadFailed;
    case LegEnd::FileChanged: return SearchStatus::FileChanged;
    case LegEnd::TooMany: return SearchStatus::TooMany;
    case LegEnd::Done: break;
    }
    return SearchStatus::NotFound;
}

// One find: from the origin to one end of the document, then, wrapping
// around, from the other end back to the origin.
template <class Snapshot>
SearchResult find(const Snapshot& snapshot, const Matcher& matcher, SearchRequest request, SearchControl& control) {
    const std::uint64_t length = snapshot.length();
    const std::uint64_t origin = std::min(request.origin, length);
    const bool forward = request.kind == SearchKind::FindForward;
    SearchResult result;
    for (bool wrapped : {false, true}) {
        const bool upper = forward != wrapped;  // the part [origin, length)
        const std::uint64_t from = upper ? origin : 0, to = upper ? length : origin;
        const Leg leg = forward ? firstIn(snapshot, matcher, from, to, control)
                                : lastIn(snapshot, matcher, from, to, control);
        if (leg.end != LegEnd::Done) {
            result.status = statusOf(leg.end);
            return result;
        }
        if (leg.match) {
            result.status = SearchStatus::Found;
            result.at = *leg.match;
            result.wrapped = wrapped;
            return result;
        }
    }
    return result;
}

template <class Snapshot>
SearchResult every(const Snapshot& snapshot, const Matcher& matcher, bool list, std::uint64_t listLimit,
                   SearchControl& control) {
    SearchResult result;
    SpanScanner scanner(matcher, ScanMode::All, 0, snapshot.length(), control, list ? &result.matches : nullptr,
                        list ? listLimit : 0);
    const LegEnd end = scanBytes(snapshot, scanner, 0, snapshot.length());
    result.count = scanner.count();
    result.status = end != LegEnd::Done ? statusOf(end) : result.count ? SearchStatus::Found : SearchStatus::NotFound;
    return result;
}

template <class Snapshot>
SearchResult dispatch(const Snapshot& snapshot, const Matcher& matcher, SearchRequest request,
                      SearchControl& control) {
    switch (request.kind) {
    case SearchKind::FindForward:
    case SearchKind::FindBackward: return find(snapshot, matcher, request, control);
    case SearchKind::Count: return every(snapshot, matcher, false, 0, control);
    case SearchKind::List: break;
    }
    return every(snapshot, matcher, true, request.listLimit, control);
}

inline SearchResult withStatus(SearchStatus status) {
    SearchResult result;
    result.status = status;
    return result;
}

}  // namespace detail

// Runs one search on the calling thread, which may be any thread: a
// snapshot is read there alone. `control` may cancel it and hears its
// progress. A search that runs out of memory (a long list, a snapshot's
// buffer) ends NoMemory and leaves nothing held.
template <class Snapshot>
SearchResult runSearch(const Snapshot& snapshot, const Matcher& matcher, SearchRequest request,
                       SearchControl& control) {
    control.setTotal(snapshot.length());
    if (control.cancelled()) return detail::withStatus(SearchStatus::Cancelled);
    try {
        return detail::dispatch(snapshot, matcher, request, control);
    } catch (const std::bad_alloc&) {
        return detail::withStatus(SearchStatus::NoMemory);
    }
}

template <class Snapshot>
SearchResult runSearch(const Snapshot& snapshot, const Matcher& matcher, SearchRequest request) {
    SearchControl control;
    return runSearch(snapshot, matcher, request, control);
}

}  // namespace quarnix::search
