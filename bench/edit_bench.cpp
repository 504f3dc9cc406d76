// Undo, redo and the clipboard in the program, from the key the device
// delivers to the painted picture:
//   - undo and redo of a Delete of 1 GiB, of a run of typing and of a paste
//     of 100 MiB, all on a 100 GiB document (a sparse file it references);
//   - Ctrl+C and Ctrl+V of a 100 MiB selection of that document;
//   - a paste from another program, as raw bytes (100 MiB, 1 GiB) and as
//     hex text (100 MiB of bytes spelt "4F 4F ...", 1 GiB of such text):
//     the transfers that copy or convert every byte, made on a worker
//     thread while the window waits at most half a second and then shows
//     their progress; besides the time to the pasted bytes, the longest
//     the window's thread went without taking a message;
//   - one million one-byte typing steps held for undo: the memory they
//     take (the heap in use before and after) and the time of a step.
// After Google Benchmark's table it prints the figures beside their targets.
//
// QUARNIX_BENCH_DIR names the directory for the files (default /tmp); the
// sparse file takes no room, the typed one 2 MiB.
//   build/bench/edit_bench
#include "bench/support/bench_dir.h"
#include "core/document.h"
#include "core/edit_commands.h"
#include "core/selection.h"
#include "core/undo.h"
#include "bench/support/driven_program.h"
#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "platform/inspect.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr long TYPING_STEPS = 1000000;

pm::HeadlessDevice* device = nullptr;
std::string dir;
std::string sparsePath;
std::string typedPath;
std::map<std::string, double> figures;

void ctrlKey(char letter)
{
    device->pressLetter(letter, KC_CTRL);
    runUntilIdle();
}

// Times Ctrl+Z and Ctrl+Y in turn, the step having been made once.
void undoAndRedo(benchmark::State& state, const std::string& name)
{
    Timer undo;
    Timer redo;
    for (auto _ : state) {
        undo.start();
        ctrlKey('z');
        undo.stop();
        redo.start();
        ctrlKey('y');
        redo.stop();
    }
    if (!canUndo() || canRedo())
        state.SkipWithError("the step did not come back");
    figures["undo of " + name] = undo.meanMicroseconds();
    figures["redo of " + name] = redo.meanMicroseconds();
}

// The view at `offset` with the cursor on its first digit, as the user
// would go there.
void goTo(std::uint64_t offset)
{
    showFrom(offset);
}

void BM_UndoRedoDelete1GiB(benchmark::State& state)
{
    openFile(sparsePath);
    goTo(10 * GiB);
    selectBytes(viewState.hwndClient, 10 * GiB, GiB);
    device->pressKey(VK_DELETE);
    runUntilIdle();
    if (viewState.docLength != 99 * GiB)
        state.SkipWithError("the delete did not happen");
    undoAndRedo(state, "a delete of 1 GiB");
    ctrlKey('z');
}

void BM_UndoRedoTypingRun(benchmark::State& state)
{
    openFile(sparsePath);
    goTo(50 * GiB);
    for (char c : std::string("0123456789ABCDEF0123456789ABCDEF"))
        device->typeChar(static_cast<unsigned char>(c));
    runUntilIdle();
    undoAndRedo(state, "a run of 32 typed digits");
    ctrlKey('z');
}

void BM_CopyPaste100MiB(benchmark::State& state)
{
    openFile(sparsePath);
    Timer copy;
    Timer paste;
    for (auto _ : state) {
        goTo(20 * GiB);
        selectBytes(viewState.hwndClient, 20 * GiB, 100 * MiB);
        copy.start();
        ctrlKey('c');
        copy.stop();
        goTo(70 * GiB);
        paste.start();
        ctrlKey('v');
        paste.stop();
        state.PauseTiming();
        ctrlKey('z');
        state.ResumeTiming();
    }
    figures["copy of 100 MiB"] = copy.meanMicroseconds();
    figures["paste of 100 MiB"] = paste.meanMicroseconds();
}

void BM_UndoRedoPaste100MiB(benchmark::State& state)
{
    openFile(sparsePath);
    goTo(20 * GiB);
    selectBytes(viewState.hwndClient, 20 * GiB, 100 * MiB);
    ctrlKey('c');
    goTo(80 * GiB);
    ctrlKey('v');
    undoAndRedo(state, "a paste of 100 MiB");
    ctrlKey('z');
}

// The longest the window's thread goes without a message reaching a window
// procedure: while it waits, a person sees a window that neither paints nor
// answers. Posts are traced as they are made, on whatever thread, and do
// not count.
class HoldMeter {
public:
    void start()
    {
        last_ = std::chrono::steady_clock::now();
        longest_ = {};
        pm::inspect::setMessageTrace([this](HWND, ULONG, MPARAM, MPARAM, pm::inspect::Delivery how) {
            if (how != pm::inspect::Delivery::Posted)
                note();
        });
    }
    void stop()
    {
        note();
        pm::inspect::setMessageTrace(nullptr);
        worst_ = std::max(worst_, longest_);
    }
    double worstMicroseconds() const { return std::chrono::duration<double, std::micro>(worst_).count(); }

private:
    void note()
    {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
    std::chrono::steady_clock::duration worst_{};
};

// Another program's content: Ctrl+V reads it from the clipboard, converts
// it and puts it in the store. The document is opened afresh first, so that
// the store lets the bytes of earlier runs go.
void pasteFromAnotherProgram(benchmark::State& state, const std::string& type, const std::string& content,
                             std::uint64_t length, BYTE last, const std::string& name)
{
    openFile(sparsePath, true);
    Timer paste;
    HoldMeter held;
    for (auto _ : state) {
        state.PauseTiming();
        device->setClipboard({{type, content}});
        goTo(30 * GiB);
        state.ResumeTiming();
        paste.start();
        held.start();
        ctrlKey('v');
        held.stop();
        paste.stop();
        state.PauseTiming();
        BYTE pasted[2] = {};
        const bool landed = readDocumentBytes(30 * GiB + length - 1, pasted, 2, nullptr) == 0 &&
                            pasted[0] == last && pasted[1] == 0;
        ctrlKey('z');
        state.ResumeTiming();
        if (!landed) {
            state.SkipWithError("the paste did not land");
            break;
        }
    }
    figures[name] = paste.meanMicroseconds();
    figures[name + ", window held"] = held.worstMicroseconds();
}

// "4F 4F ... 4F": `count` bytes as hex text.
std::string hexText(std::uint64_t count)
{
    std::string text;
    text.reserve(3 * count);
    for (std::uint64_t i = 0; i < count; ++i)
        text += i + 1 < count ? "4F " : "4F";
    return text;
}

const char* const RAW_100_MIB = "paste of 100 MiB of another program's bytes";
const char* const RAW_1_GIB = "paste of 1 GiB of another program's bytes";
const char* const HEX_100_MIB = "paste of 300 MiB of hex text (100 MiB of bytes)";
const char* const HEX_1_GIB = "paste of 1 GiB of hex text (341 MiB of bytes)";

void BM_PasteRawBytesOfAnotherProgram(benchmark::State& state)
{
    pasteFromAnotherProgram(state, "application/octet-stream", std::string(100 * MiB, 'q'), 100 * MiB, 'q', RAW_100_MIB);
}

void BM_PasteRawGigabyteOfAnotherProgram(benchmark::State& state)
{
    pasteFromAnotherProgram(state, "application/octet-stream", std::string(GiB, 'q'), GiB, 'q', RAW_1_GIB);
}

void BM_PasteHexTextOfAnotherProgram(benchmark::State& state)
{
    pasteFromAnotherProgram(state, "text/plain", hexText(100 * MiB), 100 * MiB, 0x4F, HEX_100_MIB);
}

void BM_PasteGigabyteOfHexText(benchmark::State& state)
{
    // 1 GiB of text, two digits and a blank a byte: the last byte has no blank.
    const std::uint64_t count = (GiB + 1) / 3;
    pasteFromAnotherProgram(state, "text/plain", hexText(count), count, 0x4F, HEX_1_GIB);
}

// Each typed byte a step of its own: the run of typing is ended between two
// of them, as any key from the keyboard that types nothing ends it.
void BM_MillionTypingSteps(benchmark::State& state)
{
    openFile(typedPath);
    ViewState& vs = viewState;
    const LONG perLine = static_cast<LONG>(vs.bytesPerLine);
    const LONG charStart = static_cast<LONG>(vs.columnTable[vs.groupCount + 1]);
    const std::size_t heapBefore = mallinfo2().uordblks;
    Timer step;
    for (auto _ : state) {
        for (long i = 0; i < TYPING_STEPS; ++i) {
            const std::uint64_t offset = static_cast<std::uint64_t>(i);
            const auto row = static_cast<LONG>((offset - vs.topOffset) / static_cast<std::uint64_t>(perLine));
            if (row >= vs.linesPerPage)
                showFrom(offset);
            const auto fromTop = static_cast<LONG>(offset - vs.topOffset);
            placeCursor(fromTop / perLine, charStart + fromTop % perLine);
            endTypingRun();
            step.start();
            device->typeChar(static_cast<unsigned char>('a' + i % 26));
            runUntilIdle();
            step.stop();
        }
    }
    const std::size_t heapAfter = mallinfo2().uordblks;
    figures["one typing step"] = step.meanMicroseconds();
    figures["heap of 1,000,000 typing steps (MiB)"] =
        static_cast<double>(heapAfter - heapBefore) / static_cast<double>(MiB);
}

BENCHMARK(BM_UndoRedoDelete1GiB)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_UndoRedoTypingRun)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_UndoRedoPaste100MiB)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_CopyPaste100MiB)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_PasteRawBytesOfAnotherProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteRawGigabyteOfAnotherProgram)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PasteHexTextOfAnotherProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteGigabyteOfHexText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MillionTypingSteps)->Unit(benchmark::kSecond)->Iterations(1);

void makeFiles()
{
    dir = benchDir() + "/quarnix-edit-bench";
    std::filesystem::create_directories(dir);
    sparsePath = dir + "/100GiB.bin";
    std::ofstream(sparsePath, std::ios::binary).flush();
    std::filesystem::resize_file(sparsePath, 100 * GiB);
    typedPath = dir + "/2MiB.bin";
    std::ofstream(typedPath, std::ios::binary).flush();
    std::filesystem::resize_file(typedPath, 2 * MiB);
}

void printSummary()
{
    struct Target {
        std::string figure;
        double atMost;
        const char* in;
    };
    const std::vector<Target> targets = {
        {"undo of a delete of 1 GiB", 1000, "under 1 ms"},
        {"redo of a delete of 1 GiB", 1000, "under 1 ms"},
        {"undo of a run of 32 typed digits", 1000, "under 1 ms"},
        {"redo of a run of 32 typed digits", 1000, "under 1 ms"},
        {"undo of a paste of 100 MiB", 1000, "under 1 ms"},
        {"redo of a paste of 100 MiB", 1000, "under 1 ms"},
        {"copy of 100 MiB", 500000, "with the paste under 0.5 s"},
        {"paste of 100 MiB", 500000, "with the copy under 0.5 s"},
    };
    std::printf("\nfigures (mean per key, to the painted picture; a 100 GiB document) and targets:\n");
    for (const Target& target : targets) {
        const double us = figures[target.figure];
        std::printf("  %-46s %10.3f ms  (%s)  %s\n", target.figure.c_str(), us / 1000, target.in,
                    us < target.atMost ? "met" : "missed");
    }
    const double both = figures["copy of 100 MiB"] + figures["paste of 100 MiB"];
    std::printf("  %-46s %10.3f ms  (under 500 ms)  %s\n", "copy and paste of 100 MiB", both / 1000,
                both < 500000 ? "met" : "missed");
    const double heap = figures["heap of 1,000,000 typing steps (MiB)"];
    std::printf("  %-46s %10.1f MiB (under 64 MiB)  %s\n", "1,000,000 one-byte typing steps held", heap,
                heap < 64 ? "met" : "missed");
    std::printf("  %-46s %10.3f ms\n", "one typing step", figures["one typing step"] / 1000);
    std::printf("\npastes of another program's content (to the pasted bytes; the longest the window's thread took no "
                "message):\n");
    for (const char* name : {RAW_100_MIB, RAW_1_GIB, HEX_100_MIB, HEX_1_GIB})
        std::printf("  %-50s %10.3f ms, window held %8.3f ms\n", name, figures[name] / 1000,
                    figures[std::string(name) + ", window held"] / 1000);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    makeFiles();
    pm::HeadlessDevice headless;
    device = &headless;
    startProgramIn(headless, dir);

    benchmark::RunSpecifiedBenchmarks();
    printSummary();

    endProgramOn(headless, true);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
