// The program on a headless device, driven as the benchmarks drive it: a
// portable copy started in the benchmark's own directory, keys pressed to
// the settled screen, the view put at an offset, a file opened as the user
// opens it, and a timer of the timed part of each iteration.
#pragma once

#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "tests/support/program_session.h"  // placeCursor, as the tests put the cursor

#include <chrono>
#include <cstdint>
#include <string>

// Starts the program as `dir`/quarnix.exe on `device`, its settings beside
// it (not the user's), and lets it settle.
void startProgramIn(pm::HeadlessDevice& device, const std::string& dir);
// Closes the frame, with Yes to the question about unsaved changes when
// `discardEdits`, and ends the program.
void endProgramOn(pm::HeadlessDevice& device, bool discardEdits);

void runUntilIdle();
void pressKey(USHORT vk, USHORT modifiers = 0);  // then runUntilIdle
// The view at `top`, painted, with the cursor on the first digit of the
// top row.
void showFrom(std::uint64_t top);
// Opens `path` as the user does, unless it is open already (or even then,
// `again`, to let go of what was done to it): what was done to the last
// one is discarded, and the view shows the start.
void openFile(const std::string& path, bool again = false);

// The mean time of an iteration, taken around the timed part by hand so
// that a benchmark's summary can show it.
class Timer {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    void stop()
    {
        total_ += std::chrono::steady_clock::now() - begin_;
        ++count_;
    }
    double meanMicroseconds() const
    {
        return count_ == 0 ? 0 : std::chrono::duration<double, std::micro>(total_).count() / static_cast<double>(count_);
    }

private:
    std::chrono::steady_clock::time_point begin_;
    std::chrono::steady_clock::duration total_{};
    long count_ = 0;
};
