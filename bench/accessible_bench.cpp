// What a screen reader is told, on a document of 3.5 GiB (a sparse file)
// and on one of 64 KiB, in windows of 10, 40 and 160 lines: the time of a
// cursor key and of Page Down to the settled screen, with a screen reader
// listening and without, and the memory the text told takes. The work and
// the memory are meant to follow the lines on the screen, never the
// document. After Google Benchmark's table it prints the figures side by
// side.
//
// QUARNIX_BENCH_DIR names the directory for the files (default /tmp); the
// sparse file takes no room.
//   build/bench/accessible_bench
#include "bench/support/bench_dir.h"
#include "bench/support/driven_program.h"
#include "core/view_state.h"
#include "devices/headless/headless_device.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

namespace {

constexpr std::uint64_t LARGE = std::uint64_t{7} << 29;  // 3.5 GiB
constexpr std::uint64_t SMALL = 64 * 1024;
constexpr LONG CLIENT_WIDTH = 584;  // 16 bytes a line
const int LINE_COUNTS[] = {10, 40, 160};

pm::HeadlessDevice* device = nullptr;
std::string dir;
std::string largePath;
std::string smallPath;
int shownLines = 0;
// Mean microseconds of each case, by (what, document, lines, listening).
std::map<std::tuple<std::string, std::string, int, bool>, double> figures;
// The bytes of the text told, by (document, lines).
std::map<std::tuple<std::string, int>, std::size_t> textBytes;

void showLines(int lines)
{
    if (shownLines == lines)
        return;
    device->sizeClientTo(CLIENT_WIDTH, lines * viewState.charHeight);
    runUntilIdle();
    shownLines = lines;
}

// The characters of the lines told and the strings that hold them; the
// layer keeps one such text for each client, the device another.
std::size_t bytesOf(const pm::AccessibleText& text)
{
    std::size_t bytes = sizeof text + text.caretDescription.capacity() + text.selection.capacity() * sizeof(pm::AccessibleText::Run);
    for (const std::string& line : text.lines)
        bytes += sizeof line + line.capacity();
    return bytes;
}

const std::string& pathOf(std::int64_t document) { return document == 0 ? largePath : smallPath; }
const char* nameOf(std::int64_t document) { return document == 0 ? "3.5 GiB" : "64 KiB"; }

// A Right, or a Page Down that turns back to the start before the end:
// each is one key to the settled screen, the screen reader told.
void BM_Key(benchmark::State& state, USHORT vk, const char* what)
{
    const std::int64_t document = state.range(0);
    const int lines = static_cast<int>(state.range(1));
    const bool listening = state.range(2) != 0;
    openFile(pathOf(document));
    showLines(lines);
    device->listenAsScreenReader(listening);
    ViewState& vs = viewState;
    Timer timer;
    for (auto _ : state) {
        if (vs.topOffset + 4 * static_cast<std::uint64_t>(lines) * vs.bytesPerLine >= vs.docLength) {
            state.PauseTiming();
            device->pressKey(VK_HOME, KC_CTRL);
            runUntilIdle();
            state.ResumeTiming();
        }
        timer.start();
        device->pressKey(vk);
        runUntilIdle();
        timer.stop();
        device->takeToldLines();
    }
    if (listening && device->accessibleText())
        textBytes[{nameOf(document), lines}] = bytesOf(*device->accessibleText());
    device->listenAsScreenReader(false);
    figures[{what, nameOf(document), lines, listening}] = timer.meanMicroseconds();
}

void BM_Right(benchmark::State& state) { BM_Key(state, VK_RIGHT, "Right"); }
void BM_PageDown(benchmark::State& state) { BM_Key(state, VK_PAGEDOWN, "Page Down"); }

void cases(benchmark::internal::Benchmark* b)
{
    for (std::int64_t document : {0, 1})
        for (int lines : LINE_COUNTS)
            for (std::int64_t listening : {0, 1})
                b->Args({document, lines, listening});
    b->ArgNames({"large", "lines", "listening"});
}

BENCHMARK(BM_Right)->Apply(cases)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_PageDown)->Apply(cases)->Unit(benchmark::kMicrosecond)->Iterations(1000);

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void printSummary()
{
    std::printf("\nmean time per key to the settled screen, microseconds (listening: the screen reader told)\n");
    std::printf("  %-10s %-8s %6s %12s %12s %12s  %s\n", "key", "document", "lines", "not listening", "listening",
                "difference", "text told (bytes)");
    for (const char* what : {"Right", "Page Down"})
        for (const char* document : {"3.5 GiB", "64 KiB"})
            for (int lines : LINE_COUNTS) {
                const double off = figures[{what, document, lines, false}];
                const double on = figures[{what, document, lines, true}];
                std::printf("  %-10s %-8s %6d %12.1f %12.1f %12.1f  %zu\n", what, document, lines, off, on, on - off,
                            textBytes[{document, lines}]);
            }
    std::printf("  resident memory at the end: %ld KiB (the 3.5 GiB document is referenced, not read)\n", residentKiB());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    dir = benchDir() + "/quarnix-accessible-bench";
    std::filesystem::create_directories(dir);
    largePath = dir + "/3.5GiB.bin";
    std::ofstream(largePath, std::ios::binary).flush();
    std::filesystem::resize_file(largePath, LARGE);
    smallPath = dir + "/64KiB.bin";
    {
        std::ofstream small(smallPath, std::ios::binary);
        for (std::uint64_t i = 0; i < SMALL; ++i)
            small.put(static_cast<char>(i * 7 + 3));
    }
    // A screen tall enough for a client of 160 lines.
    pm::HeadlessDevice headless(1024, 4096);
    device = &headless;
    startProgramIn(headless, dir);

    benchmark::RunSpecifiedBenchmarks();
    printSummary();

    endProgramOn(headless, false);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
