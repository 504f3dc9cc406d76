// The search worker's thread and its queue.
#include "search/worker.h"

#include <new>

namespace quarnix::search {

SearchWorker::SearchWorker() : thread_([this] { serve(); }) {}

SearchWorker::~SearchWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancelAllLocked();
    }
    wake_.notify_one();
    thread_.join();
}

std::uint64_t SearchWorker::submit(Run run, SearchCallbacks callbacks) {
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        // Done before the push, so the new task's own flag stays clear while the earlier ones are
        // set.
        cancelAllLocked();
        id = ++lastId_;
        waiting_.push_back(std::make_unique<Task>(id, std::move(run), std::move(callbacks)));
    }
    wake_.notify_one();
    return id;
}

void SearchWorker::cancel() {
    std::lock_guard lock(mutex_);
    cancelAllLocked();
}

void SearchWorker::cancelAllLocked() {
    // serve() fills and resets running_ under this same mutex, so the task cannot be freed between
    // the test and the store.
    if (running_) running_->cancel = true;
    for (auto& task : waiting_) task->cancel = true;
}

void SearchWorker::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Stopping alone does not end the loop: with two tasks still queued, both pass through
        // perform() and report Cancelled before the thread returns.
        if (waiting_.empty()) return;
        running_ = std::move(waiting_.front());
        waiting_.pop_front();
        Task& task = *running_;
        // Unlocked, submit() and cancel() can get in during the search, even from a callback; task
        // stays valid because only this thread resets running_.
        lock.unlock();
        SearchResult result = perform(task);
        result.id = task.id;
        if (task.callbacks.done) task.callbacks.done(std::move(result));
        lock.lock();
        running_.reset();
    }
}

SearchResult SearchWorker::perform(Task& task) {
    // A task cancelled while still queued never calls its run, yet serve() delivers its result.
    if (task.cancel) {
        SearchResult cancelled;
        cancelled.status = SearchStatus::Cancelled;
        return cancelled;
    }
    SearchControl control(&task.cancel, [&task](SearchProgress progress) {
        if (task.callbacks.progress) task.callbacks.progress(task.id, progress);
    });
    try {
        return task.run(control);
    } catch (const std::bad_alloc&) {
        SearchResult failed;
        failed.status = SearchStatus::NoMemory;
        return failed;
    }
}

}  // namespace quarnix::search
