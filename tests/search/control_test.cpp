// A search as a thread of its own runs it: cancelled from another thread,
// its progress every step of the way, a search that runs out of memory, and
// a list that would grow past its bound.
#include "search/search.h"
#include "tests/support/fake_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

using namespace quarnix::search;

namespace {

Matcher deadBeef() { return Matcher(std::get<Pattern>(parseHexPattern("DE AD BE EF"))); }

TEST(SearchControl, ACancelFromAnotherThreadEndsTheSearchAtOnce) {
    // A terabyte of zeros: uncancelled, the search would run for minutes.
    const SparseSnapshot endless(std::uint64_t{1} << 40);
    std::atomic<bool> cancel{false};
    std::atomic<bool> started{false};
    SearchControl control(&cancel, [&](SearchProgress) { started = true; });
    SearchResult result;
    std::thread search([&] { result = runSearch(endless, deadBeef(), {SearchKind::FindForward, 0}, control); });
    while (!started) std::this_thread::yield();
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel = true;
    search.join();
    EXPECT_EQ(result.status, SearchStatus::Cancelled);
    // Generous for a loaded machine; the benchmark measures the real figure.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(5));
}

TEST(SearchControl, ACancelBeforeTheStartSearchesNothing) {
    std::atomic<bool> cancel{true};
    int reports = 0;
    SearchControl control(&cancel, [&](SearchProgress) { ++reports; });
    const auto result = runSearch(SparseSnapshot(std::uint64_t{1} << 30), deadBeef(), {SearchKind::Count}, control);
    EXPECT_EQ(result.status, SearchStatus::Cancelled);
    EXPECT_EQ(reports, 0);
}

TEST(SearchControl, ReportsProgressEveryStepOfTheWay) {
    const std::uint64_t length = 5 * SearchControl::progressStep + 12345;
    std::vector<SearchProgress> progress;
    SearchControl control(nullptr, [&](SearchProgress p) { progress.push_back(p); });
    EXPECT_EQ(runSearch(SparseSnapshot(length), deadBeef(), {SearchKind::Count}, control).status,
              SearchStatus::NotFound);
    ASSERT_EQ(progress.size(), 5u);
    for (std::size_t k = 0; k < progress.size(); ++k) {
        EXPECT_EQ(progress[k].total, length);
        EXPECT_GE(progress[k].searched, (k + 1) * SearchControl::progressStep);
        EXPECT_LT(progress[k].searched, (k + 2) * SearchControl::progressStep);
    }
}

// A snapshot whose visit runs out of memory, as a long list of matches can.
struct ExhaustedSnapshot {
    std::uint64_t length() const { return 100; }
    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t, std::uint64_t, Fn&&) const {
        throw std::bad_alloc();
    }
};

TEST(SearchControl, ASearchOutOfMemoryEndsNoMemory) {
    for (SearchKind kind : {SearchKind::FindForward, SearchKind::FindBackward, SearchKind::Count, SearchKind::List})
        EXPECT_EQ(runSearch(ExhaustedSnapshot{}, deadBeef(), {kind, 50}).status, SearchStatus::NoMemory);
}

TEST(SearchControl, AListStopsAtItsBound) {
    // Matches at 0, 10, 20, ... 90 in pieces of 7 bytes.
    std::vector<std::uint8_t> bytes(100, 0);
    for (std::size_t at = 0; at < bytes.size(); at += 10) bytes[at] = 0x41;
    const FakeSnapshot snapshot(bytes, {7});
    const Matcher matcher(std::get<Pattern>(parseHexPattern("41")));
    struct Case {
        std::uint64_t limit;
        SearchStatus status;
        std::size_t listed;
    };
    for (const Case& c : {Case{0, SearchStatus::Found, 10}, Case{10, SearchStatus::Found, 10},
                          Case{9, SearchStatus::TooMany, 9}, Case{1, SearchStatus::TooMany, 1}}) {
        SearchRequest request{SearchKind::List};
        request.listLimit = c.limit;
        const auto result = runSearch(snapshot, matcher, request);
        EXPECT_EQ(result.status, c.status) << "limit " << c.limit;
        ASSERT_EQ(result.matches.size(), c.listed) << "limit " << c.limit;
        for (std::size_t k = 0; k < c.listed; ++k) EXPECT_EQ(result.matches[k], 10 * k);
    }
    // A count has no bound.
    SearchRequest count{SearchKind::Count};
    count.listLimit = 1;
    EXPECT_EQ(runSearch(snapshot, matcher, count).count, 10u);
}

}  // namespace
