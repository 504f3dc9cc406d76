// The program on documents that refer to their files, from the key the
// device delivers to the painted picture: Delete at offset 0 of a 100 GiB
// document (a sparse file), one byte put in there (the engine's insert and
// the repaint: insert mode has no key yet), Ctrl+End, Page Down through a
// referenced 1 GiB file of random bytes with the page cache warm, and the
// save after one overtyped byte of the 100 GiB file, with the flushes such
// a save makes timed on their own beside it. After Google Benchmark's table
// it prints the figures beside their targets.
//
// QUARNIX_BENCH_DIR names the directory for the files (default /tmp); the
// sparse file takes no room, the random one 1 GiB.
//   build/bench/large_keys_bench
#include "bench/support/bench_dir.h"
#include "bench/support/driven_program.h"
#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "engine/document.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

pm::HeadlessDevice* device = nullptr;
std::string dir;
std::string sparsePath;
std::string randomPath;
// Mean microseconds of each benchmark, for the summary.
std::map<std::string, double> figures;

void BM_DeleteAtStart100GiB(benchmark::State& state)
{
    openFile(sparsePath);
    Timer timer;
    for (auto _ : state) {
        placeCursor(0, static_cast<LONG>(viewState.columnTable[0]));
        timer.start();
        pressKey(VK_DELETE);
        timer.stop();
    }
    figures["delete at 0 of 100 GiB"] = timer.meanMicroseconds();
}

void BM_InsertAtStart100GiB(benchmark::State& state)
{
    openFile(sparsePath);
    ViewState& vs = viewState;
    const BYTE byte = 0x41;
    Timer timer;
    for (auto _ : state) {
        timer.start();
        vs.docBuffer->insert(0, {&byte, 1});
        vs.docLength = vs.docBuffer->length();
        WinInvalidateRect(vs.hwndClient, nullptr, FALSE);
        runUntilIdle();
        timer.stop();
    }
    figures["insert at 0 of 100 GiB"] = timer.meanMicroseconds();
}

void BM_CtrlEnd100GiB(benchmark::State& state)
{
    openFile(sparsePath);
    Timer timer;
    for (auto _ : state) {
        state.PauseTiming();
        pressKey(VK_HOME, KC_CTRL);
        state.ResumeTiming();
        timer.start();
        pressKey(VK_END, KC_CTRL);
        timer.stop();
    }
    figures["Ctrl+End on 100 GiB"] = timer.meanMicroseconds();
}

void BM_PageDownReferenced1GiB(benchmark::State& state)
{
    openFile(randomPath);
    ViewState& vs = viewState;
    Timer timer;
    for (auto _ : state) {
        if (vs.topOffset + 2 * static_cast<std::uint64_t>(vs.linesPerPage) * vs.bytesPerLine >= vs.docLength) {
            state.PauseTiming();
            showFrom(0);
            state.ResumeTiming();
        }
        timer.start();
        pressKey(VK_PAGEDOWN);
        timer.stop();
    }
    figures["page down, referenced 1 GiB, warm"] = timer.meanMicroseconds();
}

// Each save writes one newly typed byte back in place, with its journal.
void BM_SaveOvertype100GiB(benchmark::State& state)
{
    openFile(sparsePath);
    ViewState& vs = viewState;
    Timer timer;
    BYTE value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        showFrom(50 * GiB);
        placeCursor(0, static_cast<LONG>(vs.columnTable[vs.groupCount + 1]));
        device->typeChar(static_cast<unsigned char>('a' + value++ % 26));
        runUntilIdle();
        device->clearLog();
        state.ResumeTiming();
        timer.start();
        pressKey(VK_F2);
        timer.stop();
        if (vs.modified)
            state.SkipWithError("the save did not succeed");
    }
    figures["save after one overtype, 100 GiB"] = timer.meanMicroseconds();
}

// The flushes a save by ranges makes: the journal twice, its folder twice
// (made and removed), and the file, each after a byte was written.
void BM_FlushesOfASave(benchmark::State& state)
{
    const std::string file = dir + "/quarnix-flush.bin";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Timer timer;
    for (auto _ : state) {
        timer.start();
        for (int i = 0; i < 3; ++i) {
            if (pwrite(fd, "x", 1, i) != 1 || fsync(fd) != 0)
                state.SkipWithError("cannot flush");
        }
        fsync(folder);
        fsync(folder);
        timer.stop();
    }
    close(folder);
    close(fd);
    unlink(file.c_str());
    figures["the flushes of such a save"] = timer.meanMicroseconds();
}

BENCHMARK(BM_DeleteAtStart100GiB)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_InsertAtStart100GiB)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_CtrlEnd100GiB)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PageDownReferenced1GiB)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_SaveOvertype100GiB)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FlushesOfASave)->Unit(benchmark::kMillisecond)->Iterations(10);

void makeFiles()
{
    dir = benchDir() + "/quarnix-large-keys-bench";
    std::filesystem::create_directories(dir);
    sparsePath = dir + "/100GiB.bin";
    std::ofstream(sparsePath, std::ios::binary).flush();
    std::filesystem::resize_file(sparsePath, 100 * GiB);
    randomPath = dir + "/1GiB.bin";
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 20);
    std::ofstream out(randomPath, std::ios::binary);
    for (std::uint64_t written = 0; written < GiB; written += block.size() * 8) {
        for (std::uint64_t& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    out.close();
    // Read once, so that the page downs find it in the page cache.
    std::ifstream in(randomPath, std::ios::binary);
    std::vector<char> sink(1 << 24);
    while (in.read(sink.data(), static_cast<std::streamsize>(sink.size())) || in.gcount() > 0) {
    }
}

void printSummary()
{
    struct Target {
        const char* figure;
        double atMost;
        const char* in;
    };
    const Target targets[] = {
        {"delete at 0 of 100 GiB", 1000, "under 1 ms"},
        {"insert at 0 of 100 GiB", 1000, "under 1 ms"},
        {"Ctrl+End on 100 GiB", 10000, "under 10 ms"},
        {"page down, referenced 1 GiB, warm", 2000, "under 2 ms"},
    };
    std::printf("\nfigures (mean per key, to the painted picture) and targets:\n");
    for (const Target& target : targets) {
        const double us = figures[target.figure];
        std::printf("  %-40s %10.3f ms  (%s)  %s\n", target.figure, us / 1000, target.in,
                    us < target.atMost ? "met" : "missed");
    }
    const double save = figures["save after one overtype, 100 GiB"];
    const double flush = figures["the flushes of such a save"];
    std::printf("  %-40s %10.3f ms, of which the flushes %.3f ms: %.3f ms beside them (under 50 ms)  %s\n",
                "save after one overtype, 100 GiB", save / 1000, flush / 1000, (save - flush) / 1000,
                save - flush < 50000 ? "met" : "missed");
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
