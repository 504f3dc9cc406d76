// The document engine on its own: opening a 100 GiB sparse file (referenced)
// against a 4 KiB one, edits and reads at both ends of the 100 GiB document,
// a page down through a referenced file with a warm cache, undo and redo of
// a one-gigabyte erase, a visit of a referenced file as a search makes it,
// the memory of a million one-byte typing edits with their records, a
// replace-all of 300,000 matches, and a whole read at the bound. After Google Benchmark's
// table it prints the figures beside their targets.
//
// QUARNIX_BENCH_DIR names the directory for the files (default /tmp); the
// sparse file takes no room, the file at the whole-read bound its size.
//   build/bench/engine_bench
//
// Index:
//   1. files and figures
//   2. opening
//   3. edits and reads on 100 GiB, visits, records
//   4. memory of typing, replace-all
//   5. the whole-read bound
//   6. summary
#include "bench/support/bench_dir.h"
#include "engine/document.h"
#include "engine/open.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// 1. Files and figures
// ---------------------------------------------------------------------------

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t LARGE_SIZE = 100 * GiB;
constexpr std::uint64_t SMALL_SIZE = 4096;
// A page of the view: 60 lines of 32 bytes, each line read on its own as
// painting reads it.
constexpr std::size_t LINE = 32;
constexpr std::size_t PAGE_LINES = 60;
constexpr std::size_t PAGE = LINE * PAGE_LINES;

const std::string& largePath()
{
    static const std::string path = benchDir() + "/quarnix-engine-100GiB.bin";
    return path;
}

const std::string& smallPath()
{
    static const std::string path = benchDir() + "/quarnix-engine-4KiB.bin";
    return path;
}

const std::string& boundPath()
{
    static const std::string path = benchDir() + "/quarnix-engine-bound.bin";
    return path;
}

void fail(const std::string& what)
{
    std::perror(what.c_str());
    std::exit(1);
}

// The 100 GiB file is a hole with a few bytes at its start; the others are
// varied bytes, read once so that they sit in the page cache.
void makeFiles()
{
    int fd = open(largePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(LARGE_SIZE)) != 0 || pwrite(fd, "Quarnix", 7, 0) != 7)
        fail(largePath());
    close(fd);
    std::vector<unsigned char> bytes(engine::wholeReadBound());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    for (const auto& [path, size] : {std::pair{smallPath(), SMALL_SIZE}, std::pair{boundPath(), bytes.size()}}) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || write(fd, bytes.data(), size) != static_cast<ssize_t>(size))
            fail(path);
        close(fd);
        if (std::system(("cat " + path + " > /dev/null").c_str()) != 0)
            std::exit(1);
    }
}

engine::Loaded openDocument(const std::string& path)
{
    std::optional<engine::OpenedFile> file = engine::openFile(path);
    if (!file)
        fail(path);
    return engine::loadFile(std::move(*file));
}

// The figures each benchmark leaves for the summary: seconds per operation
// and memory in bytes, by name.
std::map<std::string, double> figures;

double secondsPer(benchmark::State& state, std::chrono::steady_clock::time_point since, double operations)
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    return elapsed / (static_cast<double>(state.iterations()) * operations);
}

bool readOk(const engine::Document& document, std::uint64_t at, std::uint8_t* out, std::size_t size)
{
    const engine::ReadResult read = document.read(at, out, size);
    return read.status == engine::ReadStatus::Ok && read.done == size;
}

bool readPage(const engine::Document& document, std::uint64_t at, std::uint8_t* out)
{
    for (std::size_t line = 0; line < PAGE_LINES; ++line)
        if (!readOk(document, at + line * LINE, out + line * LINE, LINE))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// 2. Opening
// ---------------------------------------------------------------------------

void openToFirstPage(benchmark::State& state, const std::string& path, engine::LoadStatus expected,
                     const std::string& figure)
{
    std::uint8_t page[PAGE];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine::Loaded loaded = openDocument(path);
        if (loaded.status != expected || !readPage(loaded.document, 0, page))
            state.SkipWithError("the open did not give the first page");
        benchmark::DoNotOptimize(page);
    }
    figures[figure] = secondsPer(state, start, 1);
}

void BM_OpenSmallToFirstPage(benchmark::State& state)
{
    openToFirstPage(state, smallPath(), engine::LoadStatus::Whole, "open 4 KiB");
}

void BM_OpenLargeToFirstPage(benchmark::State& state)
{
    openToFirstPage(state, largePath(), engine::LoadStatus::Referenced, "open 100 GiB");
}

// Peak resident memory of a child that opens the file and reads its first page.
long childPeakKiB(const std::string& path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        engine::Loaded loaded = openDocument(path);
        std::uint8_t page[PAGE];
        _exit(readPage(loaded.document, 0, page) ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void BM_OpenPeakMemory(benchmark::State& state)
{
    long small = 0;
    long large = 0;
    for (auto _ : state) {
        small = childPeakKiB(smallPath());
        large = childPeakKiB(largePath());
    }
    state.counters["small_MiB"] = static_cast<double>(small) / 1024;
    state.counters["large_MiB"] = static_cast<double>(large) / 1024;
    figures["open peak, 4 KiB"] = static_cast<double>(small) * 1024;
    figures["open peak, 100 GiB"] = static_cast<double>(large) * 1024;
}

// ---------------------------------------------------------------------------
// 3. Edits and reads on 100 GiB, visits, records
// ---------------------------------------------------------------------------

engine::Document& largeDocument()
{
    static engine::Document* document = new engine::Document(openDocument(largePath()).document);
    return *document;
}

void BM_InsertEraseAtStart(benchmark::State& state)
{
    engine::Document& document = largeDocument();
    const std::uint8_t byte[] = {0x42};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.insert(0, byte));
        benchmark::DoNotOptimize(document.erase(0, 1));
    }
    figures["insert or erase at 0"] = secondsPer(state, start, 2);
    if (document.length() != LARGE_SIZE)
        state.SkipWithError("the document changed its length");
}

// The last page as Ctrl+End shows it: from a document just opened, whose
// cache holds nothing, and again once the page is cached.
void BM_ReadLastPageCold(benchmark::State& state)
{
    std::uint8_t page[PAGE];
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::Loaded loaded = openDocument(largePath());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!readPage(loaded.document, LARGE_SIZE - PAGE, page))
            state.SkipWithError("the last page did not read");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    figures["last page, cold"] = total / static_cast<double>(state.iterations());
}

void BM_ReadLastPageWarm(benchmark::State& state)
{
    std::uint8_t page[PAGE];
    const engine::Document& document = largeDocument();
    readPage(document, LARGE_SIZE - PAGE, page);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!readPage(document, LARGE_SIZE - PAGE, page))
            state.SkipWithError("the last page did not read");
    figures["last page, warm"] = secondsPer(state, start, 1);
}

// Page down after page down through 16 MiB the cache already holds.
void BM_PageDownWarm(benchmark::State& state)
{
    const engine::Document& document = largeDocument();
    const std::uint64_t from = 10 * GiB;
    const std::uint64_t pages = 16 * MiB / PAGE;
    std::uint8_t page[PAGE];
    for (std::uint64_t i = 0; i < pages; ++i)
        readPage(document, from + i * PAGE, page);
    std::uint64_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!readPage(document, from + next * PAGE, page))
            state.SkipWithError("a page did not read");
        next = (next + 1) % pages;
    }
    figures["page down, warm"] = secondsPer(state, start, 1);
}

// Page down through the file at the whole-read bound, referenced, from the
// page cache: the engine's cache starts cold, and the read-ahead keeps
// most pages from waiting for a read.
void BM_PageDownColdCache(benchmark::State& state)
{
    std::uint8_t page[PAGE];
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t pagesRead = 0;
    for (auto _ : state) {
        std::optional<engine::OpenedFile> file = engine::openFile(boundPath());
        engine::LoadOptions options;
        options.wholeReadLimit = 0;
        engine::Loaded loaded = engine::loadFile(std::move(*file), options);
        for (std::uint64_t at = 0; at + PAGE <= loaded.document.length(); at += PAGE, ++pagesRead)
            if (!readPage(loaded.document, at, page))
                state.SkipWithError("a page did not read");
    }
    figures["page down, cold cache"] = secondsPer(state, start, 1) * static_cast<double>(state.iterations()) /
                                       static_cast<double>(pagesRead);
}

// What a search on a worker thread gets: a visit of every byte of a
// referenced file from the page cache, through the visit's own buffer.
void BM_VisitReferenced(benchmark::State& state)
{
    std::optional<engine::OpenedFile> file = engine::openFile(boundPath());
    engine::LoadOptions options;
    options.wholeReadLimit = 0;
    const engine::Snapshot snapshot = engine::loadFile(std::move(*file), options).document.snapshot();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::uint64_t seen = 0;
        const engine::ReadStatus status = snapshot.forEachSpan(
            0, snapshot.length(), [&](std::uint64_t, const std::uint8_t* data, std::size_t size) {
                benchmark::DoNotOptimize(data);
                seen += size;
                return true;
            });
        if (status != engine::ReadStatus::Ok || seen != snapshot.length())
            state.SkipWithError("the visit did not see every byte");
    }
    figures["visit referenced"] = secondsPer(state, start, 1) / static_cast<double>(snapshot.length());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * snapshot.length()));
}

// The record of an erase of one gigabyte, undone and done again. The erase
// takes a piece of the file; beside it, one of a gigabyte overtyped every
// 10 KiB before, whose record holds some 200,000 pieces.
void applyRecordOfErase(benchmark::State& state, std::uint64_t overtypeEvery, const std::string& figure)
{
    engine::Loaded loaded = openDocument(largePath());
    engine::Document& document = loaded.document;
    const std::uint64_t from = 50 * GiB;
    const std::uint8_t byte[] = {0x55};
    if (overtypeEvery != 0)
        for (std::uint64_t at = from; at < from + GiB; at += overtypeEvery)
            document.overwrite(at, byte);
    const engine::EditRecord record = document.erase(from, GiB);
    state.counters["pieces"] = static_cast<double>(record.removed().size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        document.undo(record);
        document.redo(record);
    }
    figures[figure] = secondsPer(state, start, 2);
    if (document.length() != LARGE_SIZE - GiB)
        state.SkipWithError("the record did not apply as made");
}

void BM_UndoRedoGigabyteErase(benchmark::State& state) { applyRecordOfErase(state, 0, "undo or redo 1 GiB erase"); }

void BM_UndoRedoGigabyteEraseOfManyPieces(benchmark::State& state)
{
    applyRecordOfErase(state, 10 << 10, "undo or redo 1 GiB erase, 200k pieces");
}

// ---------------------------------------------------------------------------
// 4. Memory of typing, replace-all
// ---------------------------------------------------------------------------

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A million one-byte edits in a 4 KiB document, each record kept as an undo
// list would keep it: the heap the document and the records hold.
void typeMillion(benchmark::State& state, const std::function<engine::EditRecord(engine::Document&, std::uint64_t)>& type,
                 const std::string& figure)
{
    constexpr std::uint64_t EDITS = 1'000'000;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto* records = new std::deque<engine::EditRecord>;
        auto* document = new engine::Document(openDocument(smallPath()).document);
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < EDITS; ++i)
            records->push_back(type(*document, i));
        state.counters["us_per_edit"] =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / EDITS;
        const double held = static_cast<double>(heapInUse() - before);
        state.counters["MiB"] = held / MiB;
        figures[figure] = held;
        delete records;
        delete document;
    }
}

void BM_MemoryOfTypingOvertype(benchmark::State& state)
{
    typeMillion(
        state,
        [](engine::Document& document, std::uint64_t i) {
            const std::uint8_t byte[] = {static_cast<std::uint8_t>(i)};
            return document.overwrite(100 + i, byte);
        },
        "1M typed bytes, overtype");
}

void BM_MemoryOfTypingInsert(benchmark::State& state)
{
    typeMillion(
        state,
        [](engine::Document& document, std::uint64_t i) {
            const std::uint8_t byte[] = {static_cast<std::uint8_t>(i)};
            return document.insert(100 + i, byte);
        },
        "1M typed bytes, insert");
}

// Not typing: every byte somewhere else, so that each splits a piece.
void BM_MemoryOfScatteredInserts(benchmark::State& state)
{
    std::mt19937_64 random(1);
    typeMillion(
        state,
        [&random](engine::Document& document, std::uint64_t i) {
            const std::uint8_t byte[] = {static_cast<std::uint8_t>(i)};
            return document.insert(random() % (document.length() + 1), byte);
        },
        "1M scattered inserts");
}

// A replace-all as a find and replace makes it: 300,000 one-byte matches
// in a document of 3.6 MB read whole, each replaced by three bytes stored
// once, the records kept as one group; then the group undone.
void BM_ReplaceAll(benchmark::State& state)
{
    constexpr std::uint64_t MATCHES = 300'000;
    constexpr std::uint64_t EVERY = 12;
    const std::string path = benchDir() + "/quarnix-engine-matches.bin";
    {
        std::vector<unsigned char> bytes(MATCHES * EVERY, 'a');
        for (std::uint64_t i = 0; i < MATCHES; ++i)
            bytes[i * EVERY] = 'X';
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            fail(path);
        close(fd);
    }
    for (auto _ : state) {
        engine::Loaded loaded = openDocument(path);
        engine::Document& document = loaded.document;
        const std::size_t before = heapInUse();
        auto start = std::chrono::steady_clock::now();
        const engine::Pieces replacement = document.store(std::vector<std::uint8_t>{'y', 'y', 'y'});
        std::vector<engine::EditRecord> group;
        group.reserve(MATCHES);  // the matches are found before they are replaced
        for (std::uint64_t i = 0; i < MATCHES; ++i)
            group.push_back(document.replacePieces(i * (EVERY + 2), 1, replacement));
        state.counters["replace_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double held = static_cast<double>(heapInUse() - before);
        state.counters["MiB"] = held / MiB;
        figures["replace-all 300k, ms"] = state.counters["replace_ms"];
        figures["replace-all 300k, memory"] = held;
        start = std::chrono::steady_clock::now();
        for (auto record = group.rbegin(); record != group.rend(); ++record)
            document.undo(*record);
        state.counters["undo_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        figures["replace-all 300k, undo ms"] = state.counters["undo_ms"];
        if (document.length() != MATCHES * EVERY)
            state.SkipWithError("the undo did not give the document back");
    }
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// 5. The whole-read bound
// ---------------------------------------------------------------------------

void BM_ReadWholeAtBound(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine::Loaded loaded = openDocument(boundPath());
        if (loaded.status != engine::LoadStatus::Whole)
            state.SkipWithError("the file at the bound was not read whole");
    }
    figures["read whole at the bound"] = secondsPer(state, start, 1);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * engine::wholeReadBound()));
}

// ---------------------------------------------------------------------------
// 6. Summary
// ---------------------------------------------------------------------------

void printSummary()
{
    const auto has = [](const char* name) { return figures.count(name) != 0; };
    const auto us = [](const char* name) { return figures[name] * 1e6; };
    const auto mib = [](const char* name) { return figures[name] / MiB; };
    std::printf("\nFigures against the targets\n");
    if (has("open 4 KiB") && has("open 100 GiB"))
        std::printf("  open to first page: 100 GiB %.1f us, 4 KiB %.1f us, ratio %.2f (target <= 1.1)\n",
                    us("open 100 GiB"), us("open 4 KiB"), figures["open 100 GiB"] / figures["open 4 KiB"]);
    if (has("open peak, 100 GiB"))
        std::printf("  peak memory of a process that opens and reads the first page: 100 GiB %.1f MiB, 4 KiB %.1f MiB"
                    " (target: at most 64 MiB more)\n",
                    mib("open peak, 100 GiB"), mib("open peak, 4 KiB"));
    if (has("insert or erase at 0"))
        std::printf("  insert or erase of one byte at 0 of 100 GiB: %.2f us (target < 1000 us)\n",
                    us("insert or erase at 0"));
    if (has("last page, cold"))
        std::printf("  last page of 100 GiB: %.1f us cold, %.1f us warm (Ctrl+End target < 10 ms to the picture)\n",
                    us("last page, cold"), us("last page, warm"));
    if (has("page down, warm"))
        std::printf("  page down, warm cache: %.1f us a page of %zu line reads (target < 2000 us)\n",
                    us("page down, warm"), PAGE_LINES);
    if (has("page down, cold cache"))
        std::printf("  page down, engine cache cold, file in the page cache: %.1f us a page\n",
                    us("page down, cold cache"));
    if (has("visit referenced"))
        std::printf("  a visit of a referenced file in the page cache: %.1f GB/s\n", 1e-9 / figures["visit referenced"]);
    if (has("undo or redo 1 GiB erase"))
        std::printf("  undo or redo of a 1 GiB erase: %.2f us one piece, %.0f us 200,000 pieces (target < 1000 us)\n",
                    us("undo or redo 1 GiB erase"), us("undo or redo 1 GiB erase, 200k pieces"));
    if (has("1M typed bytes, overtype"))
        std::printf("  1,000,000 one-byte typing edits with their records: %.1f MiB overtyping, %.1f MiB inserting"
                    " (target < 64 MiB); scattered, not typing: %.1f MiB\n",
                    mib("1M typed bytes, overtype"), mib("1M typed bytes, insert"), mib("1M scattered inserts"));
    if (has("replace-all 300k, ms"))
        std::printf("  replace-all of 300,000 matches: %.0f ms, %.1f MiB for its pieces and records, undone in %.0f ms\n",
                    figures["replace-all 300k, ms"], mib("replace-all 300k, memory"), figures["replace-all 300k, undo ms"]);
    if (has("read whole at the bound"))
        std::printf("  whole read at the bound (%.0f MiB): %.1f ms\n",
                    static_cast<double>(engine::wholeReadBound()) / MiB, figures["read whole at the bound"] * 1e3);
}

}  // namespace

// The peak memory runs first, while this process holds no document that a
// forked child would inherit.
BENCHMARK(BM_OpenPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSmallToFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenLargeToFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertEraseAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLastPageCold)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ReadLastPageWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDownWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDownColdCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VisitReferenced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoGigabyteErase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedoGigabyteEraseOfManyPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryOfTypingOvertype)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOfTypingInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOfScatteredInserts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeAtBound)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    makeFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    for (const std::string& path : {largePath(), smallPath(), boundPath()})
        std::remove(path.c_str());
    return 0;
}
