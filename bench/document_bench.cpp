// Loading and saving a large document against the same single calls made by
// standard tools, side by side in one run:
//   load  against  dd if=FILE of=/dev/null bs=1G count=1   (cat FILE for reference)
//   save  against  dd if=FILE of=NEW bs=1G count=1 conv=fsync
// and the peak memory of a load (in a child) against the file size.
//
// QUARNIX_BENCH_DIR names the directory for the files (default /tmp);
// QUARNIX_BENCH_MIB their size in MiB (default 1024). bench/document-floor
// runs it with the figures the comparison needs.
#include "bench/support/bench_dir.h"
#include "core/document.h"
#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "platform/inspect.h"
#include "shell/main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::size_t benchBytes()
{
    const char* mib = std::getenv("QUARNIX_BENCH_MIB");
    const long value = mib != nullptr ? std::atol(mib) : 0;
    return static_cast<std::size_t>(value > 0 ? value : 1024) << 20;
}

const std::string& sourcePath()
{
    static const std::string path = benchDir() + "/quarnix-bench-source.bin";
    return path;
}

const std::string& targetPath()
{
    static const std::string path = benchDir() + "/quarnix-bench-target.bin";
    return path;
}

// A file of varied bytes, read once so that it sits in the page cache.
void makeSourceFile()
{
    const std::size_t total = benchBytes();
    std::vector<unsigned char> chunk(std::size_t{1} << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    FILE* out = std::fopen(sourcePath().c_str(), "wb");
    if (out == nullptr) {
        std::perror(sourcePath().c_str());
        std::exit(1);
    }
    for (std::size_t done = 0; done < total; done += chunk.size())
        std::fwrite(chunk.data(), 1, chunk.size(), out);
    std::fclose(out);
    if (std::system(("cat " + sourcePath() + " > /dev/null").c_str()) != 0)
        std::exit(1);
}

// The program itself on the headless device, as far as its loop is idle.
struct Program {
    pm::HeadlessDevice device;
    std::string exe = benchDir() + "/quarnix.exe";
    std::vector<char*> argv{exe.data(), nullptr};

    Program()
    {
        // A portable copy: its settings beside it, not the user's.
        std::ofstream(benchDir() + "/quarnix.INI", std::ios::app).flush();
        pm::installDevice(&device);
        std::memset(&viewState, 0, sizeof viewState);
        startProgram(1, argv.data());
        pm::inspect::runUntilIdle(viewState.hab);
    }
    ~Program()
    {
        WinPostMsg(viewState.hwndClient, WM_QUIT, nullptr, nullptr);
        pm::inspect::runUntilIdle(viewState.hab);
        endProgram();
        pm::installDevice(nullptr);
    }
    void idle() { pm::inspect::runUntilIdle(viewState.hab); }
};

Program& program()
{
    static Program* running = new Program;
    return *running;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void runTool(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(("failed: " + command).c_str());
        state.SetIterationTime(seconds(start));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchBytes()));
}

void BM_LoadDocument(benchmark::State& state)
{
    Program& p = program();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        loadDocument(viewState.hwndClient, sourcePath().c_str());
        state.SetIterationTime(seconds(start));
        if (viewState.docLength != benchBytes() || viewState.loadedLength != viewState.docLength)
            state.SkipWithError("the load did not read the whole file");
        p.idle();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchBytes()));
}

void BM_DdRead(benchmark::State& state)
{
    runTool(state, "dd if=" + sourcePath() + " of=/dev/null bs=1G count=1 status=none");
}

void BM_CatRead(benchmark::State& state)
{
    runTool(state, "cat " + sourcePath() + " > /dev/null");
}

void BM_SaveDocument(benchmark::State& state)
{
    Program& p = program();
    if (viewState.docLength != benchBytes())
        loadDocument(viewState.hwndClient, sourcePath().c_str());
    p.idle();
    for (auto _ : state) {
        p.device.queueBoxAnswer(MBID_OK);
        const auto start = std::chrono::steady_clock::now();
        saveDocument(viewState.hwndClient, targetPath().c_str());
        state.SetIterationTime(seconds(start));
        p.idle();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchBytes()));
}

void BM_DdWrite(benchmark::State& state)
{
    runTool(state, "dd if=" + sourcePath() + " of=" + targetPath() + " bs=1G count=1 conv=fsync status=none");
}

// Peak resident memory of a child that loads the file once, against the
// peak of one that only starts the program: the difference is the load's.
long childPeakKiB(bool load)
{
    const pid_t pid = fork();
    if (pid == 0) {
        Program& p = program();
        if (load)
            loadDocument(viewState.hwndClient, sourcePath().c_str());
        p.idle();
        _exit(0);
    }
    int status = 0;
    struct rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void BM_LoadPeakMemory(benchmark::State& state)
{
    long started = 0;
    long loaded = 0;
    for (auto _ : state) {
        started = childPeakKiB(false);
        loaded = childPeakKiB(true);
    }
    const double fileMiB = static_cast<double>(benchBytes()) / (1 << 20);
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_MiB"] = static_cast<double>(loaded) / 1024;
    state.counters["load_MiB"] = static_cast<double>(loaded - started) / 1024;
    state.counters["limit_MiB"] = fileMiB + 16;
}

}  // namespace

// The peak memory runs first, while this process holds no document that a
// forked child would inherit.
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DdWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    makeSourceFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(sourcePath().c_str());
    std::remove(targetPath().c_str());
    return 0;
}
