// Long work on a worker thread, and the box of its progress.
//
// The worker runs the work slice after slice and tells the box, once there
// is one, how far it is (every 100 ms) and that it is over. The window's
// thread waits half a second, then shows the box modally: the window paints
// meanwhile and takes no keys, so nothing else changes what the work uses.
#include "core/long_work.h"

#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

// The work that runs, and what the window's thread knows of it.
struct LongRun {
    LongRun(LongWork& running, const LongWorkTexts& said) : work(running), texts(said) {}
    LongWork& work;
    const LongWorkTexts& texts;
    std::atomic<HWND> box{NULLHANDLE};
    std::atomic<bool> over{false};
    std::mutex mutex;
    std::condition_variable ended;
};

namespace {

// The box's own messages from the worker.
constexpr ULONG UM_WORKPROGRESS = WM_USER + 40;  // mp1: the part done, in tenths of a percent
constexpr ULONG UM_WORKENDED = WM_USER + 41;
// Work that has not ended this soon shows its progress; work that ends
// sooner shows nothing.
constexpr auto PROGRESS_AFTER = std::chrono::milliseconds(500);
// How often the box hears how far the work is.
constexpr auto PROGRESS_EVERY = std::chrono::milliseconds(100);

void runSlices(void* argument)
{
    LongRun& run = *static_cast<LongRun*>(argument);
    using Clock = std::chrono::steady_clock;
    Clock::time_point told = Clock::now();
    while (run.work.step()) {
        if (const HWND box = run.box.load(); box != NULLHANDLE && Clock::now() - told >= PROGRESS_EVERY) {
            const std::uint64_t toDo = std::max<std::uint64_t>(run.work.bytesToDo(), 1);
            const std::uint64_t done = std::min(run.work.bytesDone(), toDo);
            WinPostMsg(box, UM_WORKPROGRESS, MPFROMLONG(static_cast<ULONG>(done * 1000 / toDo)), nullptr);
            told = Clock::now();
        }
    }
    {
        std::lock_guard lock(run.mutex);
        run.over = true;
    }
    run.ended.notify_all();
    if (const HWND box = run.box.load(); box != NULLHANDLE)
        WinPostMsg(box, UM_WORKENDED, nullptr, nullptr);
}

void showDonePart(HWND box, const LongRun& run, ULONG tenths)
{
    CHAR text[64];
    std::snprintf(text, sizeof text, "%lu.%lu %% %s", static_cast<unsigned long>(tenths / 10),
                  static_cast<unsigned long>(tenths % 10), run.texts.doneWord);
    WinSetDlgItemText(box, IDC_SAVEDPART, text);
}

// Shows how much of the work is done; Cancel (Escape, Close) cancels it,
// and the box stays until the work has put back what it changed.
MRESULT progressProc(HWND box, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ViewState& vs = viewState;
    switch (msg) {
    case WM_INITDLG: {
        vs.longRun = static_cast<LongRun*>(PVOIDFROMMP(mp2));
        CHAR title[64] = "";
        WinQueryWindowText(box, sizeof title, title);
        if (std::strcmp(title, vs.longRun->texts.title) != 0)
            WinSetWindowText(box, vs.longRun->texts.title);
        WinSetDlgItemText(box, IDC_SAVEDFILE, vs.longRun->texts.subject);
        showDonePart(box, *vs.longRun, 0);
        vs.longRun->box.store(box);
        // The work may have ended before the box could be told.
        if (vs.longRun->over.load())
            WinDismissDlg(box, DID_OK);
        return MRFROMLONG(FALSE);
    }
    case UM_WORKPROGRESS:
        showDonePart(box, *vs.longRun, LONGFROMMP(mp1));
        return nullptr;
    case UM_WORKENDED:
        WinDismissDlg(box, vs.longRun->work.cancelled() ? DID_CANCEL : DID_OK);
        return nullptr;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_CANCEL && vs.longRun != nullptr) {
            vs.longRun->work.cancel();
            WinSetDlgItemText(box, IDC_SAVEDPART, vs.longRun->texts.cancelling);
            WinEnableWindow(WinWindowFromID(box, DID_CANCEL), FALSE);
        }
        return nullptr;
    default:
        return WinDefDlgProc(box, msg, mp1, mp2);
    }
}

}  // namespace

void runLongWork(HWND hwnd, LongWork& work, const LongWorkTexts& texts, std::chrono::steady_clock::time_point begun)
{
    ViewState& vs = viewState;
    LongRun run(work, texts);
    const TID worker = startWorkerThread(runSlices, &run);
    if (worker == 0) {
        while (work.step()) {
        }
        return;
    }
    bool over = false;
    {
        std::unique_lock lock(run.mutex);
        over = run.ended.wait_until(lock, begun + PROGRESS_AFTER, [&] { return run.over.load(); });
    }
    if (!over && WinDlgBox(HWND_DESKTOP, hwnd, progressProc, NULLHANDLE, IDD_SAVING, &run) == DID_ERROR)
        reportApiError(vs.hab, hwnd, "dlgbox");
    vs.longRun = nullptr;
    waitWorkerThread(worker);
}
