// Messages posted from worker threads: they wake a loop that waits in a
// device, they keep their order, and a loop whose device can say nothing
// more waits for them instead of ending.
#include "tests/support/layer_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A device that blocks for input as a window system does, and never has
// any: only a wake ends its wait (or, so that a fault cannot hang the
// tests, ten seconds). It counts how often the loop has blocked in it.
class BlockingDevice : public pm::Device {
public:
    bool blocksForInput() const override { return true; }
    void wake() override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            woken_ = true;
        }
        changed_.notify_all();
    }
    std::optional<pm::InputEvent> nextEvent(bool wait) override
    {
        if (!wait)
            return std::nullopt;
        std::unique_lock<std::mutex> guard(lock_);
        ++blocks_;
        changed_.notify_all();
        changed_.wait_for(guard, 10s, [this] { return woken_; });
        woken_ = false;
        return std::nullopt;
    }
    void waitUntilBlocked(int times)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, 10s, [&] { return blocks_ >= times; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool woken_ = false;
    int blocks_ = 0;
};

struct Job {
    HWND target = NULLHANDLE;
    int posts = 0;
    BlockingDevice* device = nullptr;  // post only once the loop has blocked in it
    int blocks = 0;                    // that many times
    std::atomic<int> refused{0};
    std::atomic<ERRORID> error{0};
};

void postNumbers(void* argument)
{
    Job& job = *static_cast<Job*>(argument);
    if (job.device)
        job.device->waitUntilBlocked(job.blocks);
    for (int i = 0; i < job.posts; ++i) {
        if (!WinPostMsg(job.target, UM_A, MPFROMLONG(static_cast<ULONG>(i)), nullptr)) {
            ++job.refused;
            if (ERRINFO* info = WinGetErrorInfo(0)) {
                job.error = info->idError;
                WinFreeErrorInfo(info);
            }
        }
        if (i % 10 == 0)
            std::this_thread::sleep_for(1ms);
    }
}

class LayerThreads : public LayerTest {
protected:
    std::vector<ULONG> posted() const
    {
        std::vector<ULONG> numbers;
        for (const Received& r : trace)
            if (r.msg == UM_A && r.how == Dispatched)
                numbers.push_back(r.mp1);
        return numbers;
    }
};

// The loop blocks in the device. A worker that ends without posting wakes
// it, but the loop goes on waiting; a post, from a worker or from any other
// thread, ends the wait, and WinGetMsg returns the message.
TEST_F(LayerThreads, PostFromAnotherThreadWakesTheWaitingLoop)
{
    HWND client = NULLHANDLE;
    create(&client);
    BlockingDevice blocking;
    pm::installDevice(&blocking);
    Job silent;
    silent.device = &blocking;
    silent.blocks = 1;
    const TID worker = startWorkerThread(postNumbers, &silent);
    ASSERT_NE(worker, 0u);
    Job posting;
    posting.target = client;
    posting.posts = 2;
    posting.device = &blocking;
    posting.blocks = 2;
    std::thread other(postNumbers, &posting);
    std::vector<ULONG> got;
    QMSG q{};
    while (got.size() < 2 && WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
        EXPECT_EQ(q.msg, UM_A);
        EXPECT_EQ(q.hwnd, client);
        got.push_back(LONGFROMMP(q.mp1));
    }
    other.join();
    EXPECT_EQ(got, (std::vector<ULONG>{0, 1}));
    EXPECT_TRUE(waitWorkerThread(worker));
    EXPECT_EQ(posting.refused, 0);
}

// The headless device has nothing more to give, but while a worker runs
// the loop waits for what it posts: runUntilIdle returns with every post
// dispatched in order, and WinGetMsg ends the loop only once the worker
// has ended.
TEST_F(LayerThreads, IdleIsOnceNoWorkerCanPost)
{
    HWND client = NULLHANDLE;
    create(&client);
    Job job;
    job.target = client;
    job.posts = 100;
    const TID worker = startWorkerThread(postNumbers, &job);
    ASSERT_NE(worker, 0u);
    WinPostMsg(client, UM_B, nullptr, nullptr);
    EXPECT_TRUE(pm::inspect::runUntilIdle(hab));
    std::vector<ULONG> expected(100);
    for (ULONG i = 0; i < 100; ++i)
        expected[i] = i;
    EXPECT_EQ(posted(), expected);
    EXPECT_EQ(count(UM_B, Dispatched), 1);
    EXPECT_TRUE(waitWorkerThread(worker));

    trace.clear();
    job.posts = 3;
    const TID second = startWorkerThread(postNumbers, &job);
    QMSG q{};
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &q);
    EXPECT_EQ(posted(), (std::vector<ULONG>{0, 1, 2}));
    EXPECT_TRUE(waitWorkerThread(second));
}

// A post from a worker to a window that does not exist is refused there,
// with the error information on the worker's own thread.
TEST_F(LayerThreads, PostToNoWindowIsRefusedOnTheWorker)
{
    Job job;
    job.target = 0x0001FFFF;
    job.posts = 1;
    const TID worker = startWorkerThread(postNumbers, &job);
    EXPECT_TRUE(waitWorkerThread(worker));
    EXPECT_EQ(job.refused, 1);
    EXPECT_EQ(job.error, PMERR_INVALID_HWND);
    EXPECT_EQ(lastError(), 0u);
}

TEST_F(LayerThreads, EachThreadIsWaitedForOnce)
{
    EXPECT_EQ(startWorkerThread(nullptr, nullptr), 0u);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    Job job;
    const TID worker = startWorkerThread(postNumbers, &job);
    EXPECT_TRUE(waitWorkerThread(worker));
    EXPECT_FALSE(waitWorkerThread(worker));
    EXPECT_FALSE(waitWorkerThread(worker + 1000));
}

// The end of the layer waits for a worker that still runs, so that none
// posts into a layer that is gone.
TEST_F(LayerThreads, TerminateWaitsForRunningWorkers)
{
    static std::atomic<bool> finished{false};
    finished = false;
    startWorkerThread(
        [](void*) {
            std::this_thread::sleep_for(50ms);
            finished = true;
        },
        nullptr);
    WinTerminate(hab);
    EXPECT_TRUE(finished);
}

}  // namespace
