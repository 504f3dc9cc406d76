/*
 * Runs the program on a headless device, letting it settle after each action so that callers see
 * the finished result. The stored device and opened path serve one program at a time, so
 * startProgramIn comes before the other calls.
 */
#include "bench/support/driven_program.h"

#include "platform/inspect.h"
#include "shell/main.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace {
pm::HeadlessDevice* driven = nullptr;
std::string opened;
}  // namespace

void startProgramIn(pm::HeadlessDevice& device, const std::string& dir)
{
    // Static because args points into its characters, which stay valid after the return.
    static std::string program;
    program = dir + "/quarnix.exe";
    // Append mode creates a missing file and keeps an existing one's contents.
    std::ofstream(dir + "/quarnix.INI", std::ios::app).flush();
    std::vector<char*> args = {program.data(), nullptr};
    driven = &device;
    pm::installDevice(&device);
    std::memset(&viewState, 0, sizeof viewState);
    startProgram(1, args.data());
    runUntilIdle();
}

void endProgramOn(pm::HeadlessDevice& device, bool discardEdits)
{
    if (discardEdits)
        device.queueBoxAnswer(MBID_YES);
    device.closeFrame();
    runUntilIdle();
    endProgram();
    pm::installDevice(nullptr);
    driven = nullptr;
    // Otherwise the next program's first openFile of the same path would return without loading.
    opened.clear();
}

void runUntilIdle() { pm::inspect::runUntilIdle(viewState.hab); }

void pressKey(USHORT vk, USHORT modifiers)
{
    driven->pressKey(vk, modifiers);
    runUntilIdle();
}

void showFrom(std::uint64_t top)
{
    ViewState& vs = viewState;
    vs.topOffset = top;
    placeCursor(0, static_cast<LONG>(vs.columnTable[0]));
    // topOffset was set directly, with no scroll, so the whole client needs repainting.
    WinInvalidateRect(vs.hwndClient, nullptr, FALSE);
    runUntilIdle();
}

void openFile(const std::string& path, bool again)
{
    if (opened == path && !again)
        return;
    viewState.modified = FALSE;
    // The message carries only a pointer, so the text must last until the load has run.
    static std::string posted;
    posted = path;
    WinPostMsg(viewState.hwndClient, UM_LOADFILE, MPFROMP(posted.c_str()), nullptr);
    runUntilIdle();
    opened = path;
    showFrom(0);
}
