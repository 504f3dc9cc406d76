// Messages posted from other threads, and the program's worker threads.
//
// The layer's state belongs to the thread that runs the message loop. Any
// other thread may only post: its message waits in a queue of its own under
// a lock, and the loop moves it to the end of the posted messages the next
// time it looks for one, so posts keep their order. The device is woken
// (Device::wake) so that a loop blocked in it comes back to look. A worker
// thread started here is counted while it runs: the loop then knows that a
// message may still come, and a device that cannot block waits for it here
// rather than report that nothing more will come.
//
// This record outlives the LayerState: WinTerminate waits for the workers
// before the state is replaced, and an exiting process never destroys it,
// so that no thread is ever left without it.
#include "layer/layer.h"

#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

namespace pm::layer {

namespace {

struct Threads {
    std::mutex lock;
    std::condition_variable changed;  // a post came, or a worker ended
    std::deque<QMSG> posts;
    std::map<TID, std::thread> workers;
    int running = 0;
    TID nextId = 1;
    unsigned long wakes = 0;
    std::optional<std::thread::id> loopThread;
    // Guards the table of windows (and the state record itself) against a
    // post's look-up; only the loop's thread writes.
    std::shared_mutex windowsLock;
};

Threads& threads()
{
    static Threads* record = new Threads;
    return *record;
}

// Under the windows' lock, so that the device is not replaced meanwhile.
void wakeDevice()
{
    {
        std::lock_guard<std::mutex> guard(threads().lock);
        ++threads().wakes;
    }
    threads().changed.notify_all();
    device().wake();
}

struct WorkerStart {
    PFNTHREAD function;
    void* argument;
};

void runWorker(WorkerStart start)
{
    start.function(start.argument);
    std::shared_lock<std::shared_mutex> windows(threads().windowsLock);
    {
        std::lock_guard<std::mutex> guard(threads().lock);
        --threads().running;
    }
    wakeDevice();
}

}  // namespace

void noteLoopThread() { threads().loopThread = std::this_thread::get_id(); }

bool onLoopThread()
{
    const std::optional<std::thread::id>& loop = threads().loopThread;
    return !loop || *loop == std::this_thread::get_id();
}

std::unique_lock<std::shared_mutex> changingWindows()
{
    return std::unique_lock<std::shared_mutex>(threads().windowsLock);
}

BOOL postFromOtherThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_lock<std::shared_mutex> windows(threads().windowsLock);
    if (hwnd != NULLHANDLE && !findWindow(hwnd)) {
        setError(PMERR_INVALID_HWND, "message posted to a window that does not exist");
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(threads().lock);
        threads().posts.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}});
    }
    wakeDevice();
    return TRUE;
}

void takeOtherThreadsPosts()
{
    std::deque<QMSG> arrived;
    {
        std::lock_guard<std::mutex> guard(threads().lock);
        arrived.swap(threads().posts);
    }
    // Traced here, on the loop's thread, where the trace may run.
    for (const QMSG& q : arrived)
        postMessage(q.hwnd, q.msg, q.mp1, q.mp2);
}

void dropOtherThreadsPosts()
{
    std::lock_guard<std::mutex> guard(threads().lock);
    threads().posts.clear();
}

bool threadsMayPost()
{
    std::lock_guard<std::mutex> guard(threads().lock);
    return threads().running > 0 || !threads().posts.empty();
}

void waitForThreads()
{
    std::unique_lock<std::mutex> guard(threads().lock);
    threads().changed.wait(guard, [] { return !threads().posts.empty() || threads().running == 0; });
}

unsigned long deviceWakes()
{
    std::lock_guard<std::mutex> guard(threads().lock);
    return threads().wakes;
}

void endWorkerThreads()
{
    std::map<TID, std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(threads().lock);
        workers.swap(threads().workers);
    }
    for (auto& [id, worker] : workers)
        worker.join();
    dropOtherThreadsPosts();
}

}  // namespace pm::layer

using namespace pm::layer;

TID startWorkerThread(PFNTHREAD function, void* argument)
{
    if (!function) {
        setError(PMERR_INVALID_PARAMETER, "a worker thread needs a function");
        return 0;
    }
    Threads& t = threads();
    std::lock_guard<std::mutex> guard(t.lock);
    ++t.running;
    try {
        const TID id = t.nextId++;
        t.workers.emplace(id, std::thread(runWorker, WorkerStart{function, argument}));
        return id;
    } catch (const std::system_error&) {
        --t.running;
        setError(PMERR_NO_THREAD, "no thread could be started");
        return 0;
    }
}

BOOL waitWorkerThread(TID thread)
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(threads().lock);
        auto found = threads().workers.find(thread);
        if (found == threads().workers.end() || found->second.get_id() == std::this_thread::get_id()) {
            setError(PMERR_INVALID_PARAMETER, "no such worker thread to wait for");
            return FALSE;
        }
        worker = std::move(found->second);
        threads().workers.erase(found);
    }
    worker.join();
    return TRUE;
}
