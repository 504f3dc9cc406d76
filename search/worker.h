// The search worker: one thread that runs searches over snapshots one at a
// time, so the window never waits for one. A new search cancels the one
// running and any still waiting; each search ends with exactly one result.
#pragma once

#include "search/search.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quarnix::search {

// Both are called on the worker thread; the program turns them into posted
// messages. Neither may destroy the worker.
struct SearchCallbacks {
    // Every SearchControl::progressStep bytes of a long search.
    std::function<void(std::uint64_t id, SearchProgress progress)> progress;
    // Once for every search started, whatever its end.
    std::function<void(SearchResult result)> done;
};

class SearchWorker {
public:
    SearchWorker();
    // Cancels the running search and the waiting ones, lets each report
    // Cancelled, and joins the thread.
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // Starts a search of `snapshot`, cancelling those before it, and returns
    // its id (the result's id; ids count up from 1). The snapshot is kept
    // until the search ends.
    template <class Snapshot>
    std::uint64_t start(Snapshot snapshot, Matcher matcher, SearchRequest request, SearchCallbacks callbacks) {
        return submit(
            [snapshot = std::move(snapshot), matcher = std::move(matcher), request](SearchControl& control) {
                return runSearch(snapshot, matcher, request, control);
            },
            std::move(callbacks));
    }

    // Cancels the running search and any waiting; each reports Cancelled
    // within a few milliseconds.
    void cancel();

private:
    using Run = std::function<SearchResult(SearchControl&)>;
    struct Task {
        std::uint64_t id;
        Run run;
        SearchCallbacks callbacks;
        std::atomic<bool> cancel{false};
    };

    std::uint64_t submit(Run run, SearchCallbacks callbacks);
    void cancelAllLocked();
    void serve();
    static SearchResult perform(Task& task);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Task>> waiting_;
    std::unique_ptr<Task> running_;
    std::uint64_t lastId_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it reads is made
};

}  // namespace quarnix::search
