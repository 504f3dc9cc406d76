// The search worker: results on its own thread, one for every search; cancel
// by the owner, by a newer search and by its destruction; progress; a search
// that runs out of memory.
#include "search/worker.h"
#include "tests/support/fake_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

using namespace quarnix::search;

namespace {

// What the callbacks hear, for the test thread to wait on.
class Heard {
public:
    SearchCallbacks callbacks() {
        // Both callbacks hold a pointer to this Heard, so it has to outlive the worker: the tests
        // declare it first, and locals are destroyed in reverse order.
        return {[this](std::uint64_t id, SearchProgress progress) {
                    std::lock_guard lock(mutex_);
                    progress_.emplace_back(id, progress);
                    changed_.notify_all();
                },
                [this](SearchResult result) {
                    std::lock_guard lock(mutex_);
                    threads_.push_back(std::this_thread::get_id());
                    results_.push_back(std::move(result));
                    changed_.notify_all();
                }};
    }

    // Waits for `count` results, or for a first progress report; a fault
    // gives up after a minute rather than hanging the run.
    bool waitForResults(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before any sleep, so a result that came before
        // this call counts at once. Only results not yet taken by results() count, and false means
        // the minute ran out.
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return results_.size() >= count; });
    }
    bool waitForProgress() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return !progress_.empty(); });
    }

    std::vector<SearchResult> results() {
        std::lock_guard lock(mutex_);
        // Moves the list out and leaves it empty: a second call would return nothing, and
        // waitForResults would count from zero again. Call it once, after the last wait.
        return std::move(results_);
    }
    std::vector<std::pair<std::uint64_t, SearchProgress>> progress() {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SearchResult> results_;
    std::vector<std::pair<std::uint64_t, SearchProgress>> progress_;
    std::vector<std::thread::id> threads_;
};

Matcher deadBeef() { return Matcher(std::get<Pattern>(parseHexPattern("DE AD BE EF"))); }

// A terabyte of zeros: a search for DE AD BE EF there runs for minutes.
SparseSnapshot endless() { return SparseSnapshot(std::uint64_t{1} << 40); }

FakeSnapshot small() {
    std::vector<std::uint8_t> bytes(100, 0);
    bytes[40] = 0xDE, bytes[41] = 0xAD, bytes[42] = 0xBE, bytes[43] = 0xEF;
    // Pieces of 7 start at 0, 7 and so on to 35 and 42, so the match at 40 is split: DE AD ends
    // the span 35 to 41 and BE EF begins the next. A search that looked at each span alone would
    // miss it.
    return FakeSnapshot(bytes, {7});
}

TEST(SearchWorker, ReportsTheResultOnItsOwnThread) {
    Heard heard;
    SearchWorker worker;
    EXPECT_EQ(worker.start(small(), deadBeef(), {SearchKind::FindBackward, 100}, heard.callbacks()), 1u);
    ASSERT_TRUE(heard.waitForResults(1));
    const auto results = heard.results();
    EXPECT_EQ(results[0].id, 1u);
    EXPECT_EQ(results[0].status, SearchStatus::Found);
    EXPECT_EQ(results[0].at, 40u);
    EXPECT_NE(heard.threads()[0], std::this_thread::get_id());
}

TEST(SearchWorker, CancelEndsTheSearchRunning) {
    Heard heard;
    SearchWorker worker;
    worker.start(endless(), deadBeef(), {SearchKind::FindForward, 0}, heard.callbacks());
    // A progress report proves the search is under way. Without this wait the cancel might come
    // before the search began, which is another case.
    ASSERT_TRUE(heard.waitForProgress());
    worker.cancel();
    ASSERT_TRUE(heard.waitForResults(1));
    EXPECT_EQ(heard.results()[0].status, SearchStatus::Cancelled);
}

TEST(SearchWorker, ANewSearchCancelsThoseBeforeItEachWithItsResult) {
    Heard heard;
    SearchWorker worker;
    worker.start(endless(), deadBeef(), {SearchKind::Count}, heard.callbacks());
    ASSERT_TRUE(heard.waitForProgress());
    // The second is cancelled by the third before it may even have started.
    worker.start(endless(), deadBeef(), {SearchKind::FindBackward, 1}, heard.callbacks());
    worker.start(small(), deadBeef(), {SearchKind::FindForward, 0}, heard.callbacks());
    // A search cancelled before it ran still owes a result, so three are due, and they must come
    // in the order of the starts: index k holds id k + 1.
    ASSERT_TRUE(heard.waitForResults(3));
    const auto results = heard.results();
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(results[k].id, k + 1);
    EXPECT_EQ(results[0].status, SearchStatus::Cancelled);
    EXPECT_EQ(results[1].status, SearchStatus::Cancelled);
    EXPECT_EQ(results[2].status, SearchStatus::Found);
}

TEST(SearchWorker, DestructionCancelsTheSearchRunning) {
    Heard heard;
    {
        SearchWorker worker;
        worker.start(endless(), deadBeef(), {SearchKind::FindForward, 0}, heard.callbacks());
        ASSERT_TRUE(heard.waitForProgress());
    }
    // No wait here: the worker is gone, so its destructor must have delivered the result before it
    // returned.
    const auto results = heard.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SearchStatus::Cancelled);
}

TEST(SearchWorker, ReportsProgressEveryStepOfTheWay) {
    Heard heard;
    SearchWorker worker;
    // Five whole steps and a tail: the tail must not bring a sixth report.
    const std::uint64_t length = 5 * SearchControl::progressStep + 12345;
    worker.start(SparseSnapshot(length), deadBeef(), {SearchKind::Count}, heard.callbacks());
    ASSERT_TRUE(heard.waitForResults(1));
    EXPECT_EQ(heard.results()[0].status, SearchStatus::NotFound);
    const auto progress = heard.progress();
    ASSERT_EQ(progress.size(), 5u);
    for (std::size_t k = 0; k < progress.size(); ++k) {
        EXPECT_EQ(progress[k].first, 1u);
        EXPECT_EQ(progress[k].second.total, length);
        // Report k falls at or past the end of step k + 1 but before the end of the one after, so
        // the first lies from one step up to two. No step may be skipped or reported twice.
        EXPECT_GE(progress[k].second.searched, (k + 1) * SearchControl::progressStep);
        EXPECT_LT(progress[k].second.searched, (k + 2) * SearchControl::progressStep);
    }
}

// A snapshot whose visit runs out of memory, as a long list of matches can.
struct ExhaustedSnapshot {
    std::uint64_t length() const { return 100; }
    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t, std::uint64_t, Fn&&) const {
        // An exception that leaves a std::thread's function ends the process, so the worker must
        // catch this one for the test to go on.
        throw std::bad_alloc();
    }
};

TEST(SearchWorker, ASearchOutOfMemoryEndsAloneAndTheWorkerGoesOn) {
    Heard heard;
    SearchWorker worker;
    worker.start(ExhaustedSnapshot{}, deadBeef(), {SearchKind::List}, heard.callbacks());
    // The first result has to be in before the next start, which would otherwise cancel this
    // search and might turn its status into Cancelled.
    ASSERT_TRUE(heard.waitForResults(1));
    worker.start(small(), deadBeef(), {SearchKind::Count}, heard.callbacks());
    ASSERT_TRUE(heard.waitForResults(2));
    const auto results = heard.results();
    EXPECT_EQ(results[0].status, SearchStatus::NoMemory);
    EXPECT_EQ(results[1].status, SearchStatus::Found);
    EXPECT_EQ(results[1].count, 1u);
}

}  // namespace
