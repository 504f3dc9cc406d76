// Work that may take long (a save, a large paste), run on a worker thread
// so that the window keeps painting. The window's thread waits for it half
// a second; work that is over by then shows nothing. Longer work shows the
// progress box with Cancel, modally, until it is over.
#pragma once

#include "platform/pm.h"

#include <chrono>
#include <cstdint>

class LongWork {
public:
    virtual ~LongWork() = default;
    // On the worker thread: one slice of the work, a few milliseconds' worth
    // at most; false once the work is over (done, failed or cancelled).
    virtual bool step() = 0;
    // From the window's thread while the work runs: stop at the next slice,
    // leaving everything as it was before the work began.
    virtual void cancel() = 0;
    // How far the work is, read on the worker thread between slices.
    virtual std::uint64_t bytesDone() const = 0;
    virtual std::uint64_t bytesToDo() const = 0;
    // Once it is over: whether a Cancel ended it.
    virtual bool cancelled() const = 0;
};

// What the progress box says: its title, what the work is about (a file's
// name), the word after the percentage ("37.5 % written") and the line that
// replaces it once Cancel is pressed.
struct LongWorkTexts {
    PCSZ title;
    PCSZ subject;
    PCSZ doneWord;
    PCSZ cancelling;
};

// Runs `work` to its end: on a worker thread, or here when no thread can be
// made. The half second before the box shows counts from `begun`, when the
// person's command began (a paste reads the clipboard first).
void runLongWork(HWND hwnd, LongWork& work, const LongWorkTexts& texts,
                 std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now());
