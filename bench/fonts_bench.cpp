// What fonts cost: the first load of a bitmap font (unpacking its file and
// rendering its 256 glyphs), finding a font already loaded, and drawing a
// display line.
#include "fonts/fonts.h"

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

// Each Terminus file once, so every resolve here unpacks a new file and
// renders its glyphs; runs a single time because fonts stay loaded.
void BM_FirstLoadOfEachTerminusFile(benchmark::State& state)
{
    const pm::CatalogueFace* terminus = nullptr;
    for (const pm::CatalogueFace& face : pm::fontCatalogue()) {
        if (face.faceName == "Terminus")
            terminus = &face;
    }
    if (terminus == nullptr) {
        state.SkipWithError("Terminus is not installed");
        return;
    }
    int fonts = 0;
    for (auto _ : state) {
        for (int points : terminus->pointSizes) {
            for (USHORT selection : {USHORT{0}, FATTR_SEL_BOLD}) {
                benchmark::DoNotOptimize(&pm::resolveFont({points, "Terminus", selection}));
                ++fonts;
            }
        }
    }
    state.counters["per_font"] = benchmark::Counter(fonts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_glyph"] =
        benchmark::Counter(fonts * 255.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstLoadOfEachTerminusFile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResolveLoadedFont(benchmark::State& state)
{
    const pm::FontName wanted{10, "System Monospaced", 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(&pm::resolveFont(wanted));
}
BENCHMARK(BM_ResolveLoadedFont);

// A full line of the ASCII table at 16 bytes a line: 72 cells.
void BM_DrawDisplayLine(benchmark::State& state)
{
    const pm::Font& font = pm::resolveFont({10, "System Monospaced", 0});
    pm::Surface surface;
    surface.width = 72 * 8;
    surface.height = 16;
    surface.pixels.assign(static_cast<std::size_t>(surface.width * surface.height), 0xFFFFFF);
    unsigned char line[72];
    std::iota(std::begin(line), std::end(line), static_cast<unsigned char>(0xB0));
    const RECTL clip{0, 0, surface.width, surface.height};
    for (auto _ : state) {
        font.drawText(surface, 0, 11, line, 72, 0x000000, clip, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 72);
}
BENCHMARK(BM_DrawDisplayLine);

}  // namespace

BENCHMARK_MAIN();
