// Painting: a full repaint of a wide and of the default client, in
// microseconds per paint, and the text of lines against xxd.
//
// The program runs from a temporary directory of its own, where its settings
// file lands, removed at the end. QUARNIX_BENCH_DIR names the directory for
// the xxd input (default that same directory).
#include "core/document.h"
#include "engine/document.h"
#include "core/layout.h"
#include "core/render.h"
#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "platform/inspect.h"
#include "shell/main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t FORMAT_BYTES = std::size_t{256} << 20;

// The benchmark's own directory, made by main.
std::filesystem::path benchDir;

std::string xxdInputPath()
{
    const char* dir = std::getenv("QUARNIX_BENCH_DIR");
    const std::filesystem::path folder = dir != nullptr && dir[0] != '\0' ? std::filesystem::path(dir) : benchDir;
    return (folder / "quarnix-bench-xxd.bin").string();
}

std::vector<BYTE> variedBytes(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
    return bytes;
}

const std::vector<BYTE>& formatInput()
{
    static const std::vector<BYTE> bytes = variedBytes(FORMAT_BYTES);
    return bytes;
}

// The program on a headless screen wide enough for 152 bytes per line.
struct Program {
    pm::HeadlessDevice device{6000, 1400};
    std::string exe = (benchDir / "quarnix.exe").string();
    std::vector<char*> argv{exe.data(), nullptr};
    std::vector<BYTE> document = variedBytes(1 << 20);

    Program()
    {
        // A portable copy: its settings beside it, not the user's.
        std::ofstream(benchDir / "quarnix.INI", std::ios::app).flush();
        pm::installDevice(&device);
        std::memset(&viewState, 0, sizeof viewState);
        startProgram(1, argv.data());
        idle();
        // The program's own document, so that its teardown frees it.
        viewState.docBuffer = new engine::Document();
        viewState.docBuffer->insert(0, document);
        viewState.docLength = viewState.docBuffer->length();
        WinPostMsg(viewState.hwndClient, UM_RELAYOUT, nullptr, nullptr);
        idle();
    }
    void idle() { pm::inspect::runUntilIdle(viewState.hab); }

    // Sizes the client to `lines` lines of `bytesPerLine` bytes and lets the
    // fitting come to rest.
    void fit(ULONG bytesPerLine, LONG lines)
    {
        ViewState& vs = viewState;
        const LONG width = static_cast<LONG>(LineFormat{vs.addressDigits, bytesPerLine}.width()) * vs.charWidth;
        device.sizeClientTo(width, lines * vs.charHeight + vs.descender);
        idle();
    }
};

Program& program()
{
    static Program* running = new Program;
    return *running;
}

void fullRepaint(benchmark::State& state, ULONG bytesPerLine, LONG lines)
{
    Program& p = program();
    p.fit(bytesPerLine, lines);
    const ViewState& vs = viewState;
    if (vs.bytesPerLine != bytesPerLine || vs.linesPerPage != lines) {
        state.SkipWithError("the client did not fit the asked lines");
        return;
    }
    for (auto _ : state) {
        WinInvalidateRect(vs.hwndClient, nullptr, FALSE);
        WinUpdateWindow(vs.hwndClient);
    }
    state.counters["bytes_per_line"] = vs.bytesPerLine;
    state.counters["lines"] = vs.linesPerPage;
}

void BM_FullRepaint152x60(benchmark::State& state) { fullRepaint(state, 152, 60); }
void BM_FullRepaint16x25(benchmark::State& state) { fullRepaint(state, 16, 25); }

// formatLine over the whole buffer at 16 bytes per line, xxd's own width.
void BM_FormatLine256MiB(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = formatInput();
    ViewState& vs = viewState;
    const ViewState saved = vs;
    engine::Document document;
    document.insert(0, bytes);
    vs.docBuffer = &document;
    vs.docLength = document.length();
    vs.bytesPerLine = 16;
    vs.lineBuffer = nullptr;
    vs.lineBufferSize = 0;
    computeAddressFormat();
    buildColumnTable();
    for (auto _ : state) {
        for (std::uint64_t offset = 0; offset < vs.docLength; offset += vs.bytesPerLine) {
            formatLine(offset);
            benchmark::DoNotOptimize(vs.lineBuffer[0]);
        }
    }
    std::free(vs.lineBuffer);
    vs = saved;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Xxd256MiB(benchmark::State& state)
{
    const std::string path = xxdInputPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        state.SkipWithError("cannot write the xxd input");
        return;
    }
    std::fwrite(formatInput().data(), 1, formatInput().size(), out);
    std::fclose(out);
    const std::string command = "xxd " + path + " > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xxd failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * formatInput().size()));
}

}  // namespace

BENCHMARK(BM_FormatLine256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Xxd256MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullRepaint152x60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint16x25)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "quarnix-render-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("render_bench: cannot make its directory");
        return 1;
    }
    benchDir = dir;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDir);
    return 0;
}
