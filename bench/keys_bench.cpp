// The cost of one key on a 1 GiB document held in memory, from the WM_CHAR
// the device delivers to the painted strip: every iteration injects the key
// and runs the loop until it is idle (posted keys, cursor moves, scrolls and
// paints). bench/large_keys_bench.cpp has the keys on referenced files of
// 1 GiB and 100 GiB.
//
// VK_DELETE moved the tail of the document before it lived in the document
// engine; BM_MemmoveTail moves that many bytes with nothing else, for
// comparison with what a Delete near the start cost then.
#include "bench/support/driven_program.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "devices/headless/headless_device.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr ULONG DOCUMENT_BYTES = 1u << 30;

pm::HeadlessDevice* device = nullptr;

void typeChar(unsigned char ch)
{
    device->typeChar(ch);
    runUntilIdle();
}

// Replaces the document with DOCUMENT_BYTES bytes of a repeating pattern
// and lets the window fit itself to the longer offsets.
void loadLargeDocument()
{
    ViewState& vs = viewState;
    std::vector<BYTE> bytes(DOCUMENT_BYTES);
    for (ULONG i = 0; i < DOCUMENT_BYTES; ++i)
        bytes[i] = static_cast<BYTE>(i * 7);
    delete vs.docBuffer;
    vs.docBuffer = new engine::Document();
    vs.docBuffer->insert(0, bytes);
    vs.docLength = vs.docBuffer->length();
    WinPostMsg(vs.hwndClient, UM_RELAYOUT, nullptr, nullptr);
    runUntilIdle();
    showFrom(0);
}

void BM_CursorRightLeft(benchmark::State& state)
{
    showFrom(0);
    placeCursor(5, 20);
    for (auto _ : state) {
        pressKey(VK_RIGHT);
        pressKey(VK_LEFT);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_CursorDownUp(benchmark::State& state)
{
    showFrom(0);
    placeCursor(5, 20);
    for (auto _ : state) {
        pressKey(VK_DOWN);
        pressKey(VK_UP);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_ScrollAtBottomRow(benchmark::State& state)
{
    showFrom(DOCUMENT_BYTES / 2);
    placeCursor(viewState.linesPerPage - 1, 20);
    for (auto _ : state)
        pressKey(VK_DOWN);
    state.SetItemsProcessed(state.iterations());
}

void BM_PageDown(benchmark::State& state)
{
    showFrom(DOCUMENT_BYTES / 4);
    for (auto _ : state)
        pressKey(VK_PAGEDOWN);
    state.SetItemsProcessed(state.iterations());
}

void BM_OvertypeDigit(benchmark::State& state)
{
    showFrom(DOCUMENT_BYTES / 2);
    const LONG column = static_cast<LONG>(viewState.columnTable[0]);
    for (auto _ : state) {
        placeCursor(3, column);
        typeChar('5');
    }
    state.SetItemsProcessed(state.iterations());
}

// Each key appends one byte: the cursor sits on the character cell just
// past the end, in a view that keeps a few free rows below the last byte.
void BM_GrowAtEnd(benchmark::State& state)
{
    ViewState& vs = viewState;
    const LONG perLine = static_cast<LONG>(vs.bytesPerLine);
    showFrom(vs.docLength / static_cast<ULONG>(perLine) * static_cast<ULONG>(perLine) - static_cast<ULONG>(perLine));
    for (auto _ : state) {
        const LONG inView = static_cast<LONG>(vs.docLength) - static_cast<LONG>(vs.topOffset);
        if (inView / perLine >= vs.linesPerPage - 1) {
            state.PauseTiming();
            showFrom(vs.topOffset + static_cast<ULONG>(perLine * (vs.linesPerPage - 2)));
            state.ResumeTiming();
        }
        const LONG rel = static_cast<LONG>(vs.docLength) - static_cast<LONG>(vs.topOffset);
        placeCursor(rel / perLine, static_cast<LONG>(vs.columnTable[vs.groupCount + 1]) + rel % perLine);
        typeChar('x');
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DeleteAtStart(benchmark::State& state)
{
    showFrom(0);
    const LONG column = static_cast<LONG>(viewState.columnTable[0]);
    for (auto _ : state) {
        placeCursor(0, column);
        pressKey(VK_DELETE);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * DOCUMENT_BYTES);
}

// Each key deletes the byte 200 places before the end, so that the tail
// stays short while the document shrinks; the view follows when needed.
void BM_DeleteNearEnd(benchmark::State& state)
{
    ViewState& vs = viewState;
    const LONG perLine = static_cast<LONG>(vs.bytesPerLine);
    constexpr LONG TAIL = 200;
    showFrom(static_cast<ULONG>((static_cast<LONG>(vs.docLength) - TAIL) / perLine * perLine));
    for (auto _ : state) {
        LONG rel = static_cast<LONG>(vs.docLength) - TAIL - static_cast<LONG>(vs.topOffset);
        if (rel < 0) {
            state.PauseTiming();
            showFrom(vs.topOffset - static_cast<ULONG>(perLine * (vs.linesPerPage - 1)));
            rel = static_cast<LONG>(vs.docLength) - TAIL - static_cast<LONG>(vs.topOffset);
            state.ResumeTiming();
        }
        const LONG i = rel % perLine;
        placeCursor(rel / perLine, static_cast<LONG>(vs.columnTable[i / 8]) + 3 * (i % 8));
        pressKey(VK_DELETE);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MemmoveTail(benchmark::State& state)
{
    std::vector<BYTE> block(DOCUMENT_BYTES, 7);
    for (auto _ : state) {
        std::memmove(block.data(), block.data() + 1, block.size() - 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * DOCUMENT_BYTES);
}

BENCHMARK(BM_CursorRightLeft)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorDownUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollAtBottomRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OvertypeDigit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowAtEnd)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_DeleteAtStart)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_MemmoveTail)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_DeleteNearEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarnix-keys-bench";
    std::filesystem::create_directories(dir);
    pm::HeadlessDevice headless;
    device = &headless;
    startProgramIn(headless, dir.string());
    loadLargeDocument();

    benchmark::RunSpecifiedBenchmarks();

    endProgramOn(headless, true);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
