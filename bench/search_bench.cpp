// The search against glibc's memmem over the same bytes, side by side in one
// run, in GB/s (10^9 bytes a second):
//   3.5 GiB of random bytes in memory, as one span and as spans of 1 MiB,
//     a 4-byte pattern that is absent: memmem, then the search with the best
//     instruction set, then with each one;
//   the same with ?? wildcards, and texts ignoring case;
//   a file read through pread in blocks of 4 MiB, with its pages cached: as
//     large as the memory left over allows (at most 16 GiB), its size and
//     the share of it cached printed with the figure; and the same file
//     opened as the program opens it, referenced by the document engine,
//     searched through the engine's own snapshot, as the find of the
//     program searches it;
//   counting and listing every match of a byte that is one in 256;
//   how long a search takes to stop once cancelled from another thread, in
//     milliseconds.
//
// QUARNIX_BENCH_DIR names the directory for the file (default /tmp).
//     build/bench/search_bench
#include "bench/support/bench_dir.h"
#include "engine/open.h"
#include "search/search.h"
#include "tests/support/fake_snapshot.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace quarnix::search;

namespace {

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::size_t memoryBytes = 7 * (gib / 2);

Pattern hex(const char* text) { return std::get<Pattern>(parseHexPattern(text)); }
Pattern caseless(const char* text, TextEncoding encoding) {
    return std::get<Pattern>(encodeTextPattern(text, encoding, true));
}

const Pattern& absentFour() {
    static const Pattern pattern = hex("51 78 3A C4");
    return pattern;
}
const char absentBytes[] = {0x51, 0x78, 0x3A, static_cast<char>(0xC4)};
const Pattern& wildcards() {
    static const Pattern pattern = hex("DE AD ?? EF ?? ?? 42");
    return pattern;
}
const Pattern& textLatin1() {
    static const Pattern pattern = caseless("Quarnix", TextEncoding::Latin1);
    return pattern;
}
const Pattern& textUtf16() {
    static const Pattern pattern = caseless("Quarnix", TextEncoding::Utf16LE);
    return pattern;
}

// --- The documents

// The bytes in memory, handed over in place as one span or in spans of a size.
struct MemorySnapshot {
    const std::uint8_t* bytes;
    std::uint64_t size;
    std::size_t spanSize;

    std::uint64_t length() const { return size; }
    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t from, std::uint64_t to, Fn&& fn) const {
        for (std::uint64_t at = from; at < to;) {
            const std::uint64_t end = std::min(to, at + spanSize);
            if (!fn(at, bytes + at, static_cast<std::size_t>(end - at))) break;
            at = end;
        }
        return ReadStatus::Ok;
    }
};

// A file read with pread into a buffer of the visit's own, block by block, as
// the document engine reads a file it refers to.
struct FileSnapshot {
    static constexpr std::size_t blockSize = std::size_t{4} << 20;
    int descriptor;
    std::uint64_t size;

    std::uint64_t length() const { return size; }
    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t from, std::uint64_t to, Fn&& fn) const {
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);
        for (std::uint64_t at = from; at < to;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, blockSize));
            const ssize_t got = pread(descriptor, buffer.get(), want, static_cast<off_t>(at));
            if (got <= 0) return ReadStatus::Failed;
            if (!fn(at, buffer.get(), static_cast<std::size_t>(got))) break;
            at += static_cast<std::uint64_t>(got);
        }
        return ReadStatus::Ok;
    }
};

void fillRandom(std::uint8_t* bytes, std::size_t size, std::uint64_t seed) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        seed += 0x9E3779B97F4A7C15;  // splitmix64
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        z ^= z >> 31;
        std::memcpy(bytes + at, &z, 8);
    }
}

// Changes a byte of every match of `pattern`, so that it is absent.
void removeMatches(std::uint8_t* bytes, std::uint64_t size, const Pattern& pattern) {
    const Matcher matcher(pattern);
    const auto list = runSearch(MemorySnapshot{bytes, size, size}, matcher, {SearchKind::List});
    for (std::size_t k = 0; k < list.matches.size(); ++k) bytes[list.matches[k]] ^= 0x01;
}

// 3.5 GiB of random bytes where none of the patterns occurs; freed before
// the file is made, to leave it the memory.
std::unique_ptr<std::uint8_t[]>& memoryHolder() {
    static std::unique_ptr<std::uint8_t[]> bytes;
    return bytes;
}

const std::uint8_t* memoryDocument() {
    auto& bytes = memoryHolder();
    if (bytes) return bytes.get();
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(memoryBytes);
    fillRandom(bytes.get(), memoryBytes, 1);
    for (const Pattern* pattern : {&absentFour(), &wildcards(), &textLatin1(), &textUtf16()})
        removeMatches(bytes.get(), memoryBytes, *pattern);
    if (memmem(bytes.get(), memoryBytes, absentBytes, 4) != nullptr) std::abort();
    return bytes.get();
}

const char* isaName(Isa isa) {
    const char* names[] = {"_sse2", "_avx2", "_avx512"};
    return names[static_cast<int>(isa)];
}

void reportRate(benchmark::State& state, std::uint64_t bytes) {
    state.counters["GB"] = benchmark::Counter(static_cast<double>(bytes) / 1e9,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// --- In memory

void memmemSearch(benchmark::State& state) {
    const std::uint8_t* bytes = memoryDocument();
    for (auto _ : state) {
        const void* found = memmem(bytes, memoryBytes, absentBytes, sizeof absentBytes);
        benchmark::DoNotOptimize(found);
        if (found != nullptr) state.SkipWithError("the pattern is in the document");
    }
    reportRate(state, memoryBytes);
}

void search(benchmark::State& state, const Pattern& pattern, Isa isa, std::size_t spanSize) {
    const MemorySnapshot snapshot{memoryDocument(), memoryBytes, spanSize};
    const Matcher matcher(pattern, isa);
    for (auto _ : state) {
        const auto result = runSearch(snapshot, matcher, {SearchKind::FindForward, 0});
        if (result.status != SearchStatus::NotFound) state.SkipWithError("the pattern is in the document");
    }
    reportRate(state, memoryBytes);
}

// Every match of a byte that turns up once in 256, counted or listed.
void searchEvery(benchmark::State& state, SearchKind kind) {
    const MemorySnapshot snapshot{memoryDocument(), memoryBytes, memoryBytes};
    const Matcher matcher(hex("41"));
    std::uint64_t count = 0;
    for (auto _ : state) count = runSearch(snapshot, matcher, {kind}).count;
    reportRate(state, memoryBytes);
    state.counters["matches"] = static_cast<double>(count);
}

constexpr std::size_t oneSpan = memoryBytes;
constexpr std::size_t mibSpans = std::size_t{1} << 20;

void registerMemoryBenchmarks() {
    auto add = [](const std::string& name, auto run) {
        benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("memory_one_span/absent_4_bytes/memmem", memmemSearch);
    add("memory_one_span/absent_4_bytes/quarnix", [](auto& s) { search(s, absentFour(), bestIsa(), oneSpan); });
    add("memory_1MiB_spans/absent_4_bytes/quarnix", [](auto& s) { search(s, absentFour(), bestIsa(), mibSpans); });
    for (Isa isa : supportedIsas())
        add(std::string("memory_one_span/absent_4_bytes/quarnix") + isaName(isa),
            [isa](auto& s) { search(s, absentFour(), isa, oneSpan); });
    add("memory_one_span/wildcards_DE_AD_??_EF_??_??_42/quarnix",
        [](auto& s) { search(s, wildcards(), bestIsa(), oneSpan); });
    add("memory_1MiB_spans/wildcards_DE_AD_??_EF_??_??_42/quarnix",
        [](auto& s) { search(s, wildcards(), bestIsa(), mibSpans); });
    add("memory_one_span/latin1_ignoring_case_Quarnix/quarnix",
        [](auto& s) { search(s, textLatin1(), bestIsa(), oneSpan); });
    add("memory_one_span/utf16le_ignoring_case_Quarnix/quarnix",
        [](auto& s) { search(s, textUtf16(), bestIsa(), oneSpan); });
    add("memory_one_span/count_every_41/quarnix", [](auto& s) { searchEvery(s, SearchKind::Count); });
    add("memory_one_span/list_every_41/quarnix", [](auto& s) { searchEvery(s, SearchKind::List); });
}

// --- Cancelling

// From the cancel to the result, for searches on a thread of their own (as
// the program runs them) cancelled 50 ms after their start.
void cancelLatency(benchmark::State& state) {
    const MemorySnapshot snapshot{memoryDocument(), memoryBytes, oneSpan};
    const Matcher matcher(absentFour());
    double worst = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::chrono::steady_clock::time_point doneAt;
        SearchStatus status = SearchStatus::NotFound;
        std::thread search([&] {
            SearchControl control(&cancel, nullptr);
            status = runSearch(snapshot, matcher, {SearchKind::Count}, control).status;
            doneAt = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto cancelAt = std::chrono::steady_clock::now();
        cancel = true;
        search.join();
        if (status != SearchStatus::Cancelled) state.SkipWithError("the search ended before it was cancelled");
        const double seconds = std::chrono::duration<double>(doneAt - cancelAt).count();
        worst = std::max(worst, seconds * 1e3);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst;
}

// --- A file through pread

struct TestFile {
    std::string path;
    int descriptor = -1;
    std::uint64_t size = 0;
    ~TestFile() {
        if (descriptor >= 0) close(descriptor);
        if (!path.empty()) unlink(path.c_str());
    }
};

std::uint64_t availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    std::uint64_t kib = 0;
    while (meminfo >> key >> kib && std::getline(meminfo, unit))
        if (key == "MemAvailable:") return kib << 10;
    return 0;
}

// As large as the memory available allows with 6 GiB to spare, in whole GiB,
// from 1 to 16 GiB; written in 1 GiB pieces, so its pages stay cached.
TestFile& testFile() {
    static TestFile file;
    if (file.descriptor >= 0) return file;
    memoryHolder().reset();
    const std::uint64_t available = availableMemory();
    file.size = std::clamp<std::uint64_t>(available > 6 * gib ? (available - 6 * gib) / gib : 1, 1, 16) * gib;
    file.path = benchDir() + "/quarnix-search-bench.bin";
    file.descriptor = open(file.path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (file.descriptor < 0) {
        std::perror(file.path.c_str());
        std::exit(1);
    }
    const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(gib);
    for (std::uint64_t at = 0; at < file.size; at += gib) {
        fillRandom(piece.get(), gib, at + 7);
        removeMatches(piece.get(), gib, absentFour());
        for (std::uint64_t done = 0; done < gib;) {
            const ssize_t wrote = pwrite(file.descriptor, piece.get() + done, gib - done, static_cast<off_t>(at + done));
            if (wrote <= 0) {
                std::perror(file.path.c_str());
                std::exit(1);
            }
            done += static_cast<std::uint64_t>(wrote);
        }
    }
    // One pass before the figures, so the first of them is not the one to
    // meet pages just written.
    const FileSnapshot snapshot{file.descriptor, file.size};
    runSearch(snapshot, Matcher(absentFour()), {SearchKind::FindForward, 0});
    return file;
}

// The share of the file's pages in the page cache.
double cachedShare(const TestFile& file) {
    void* map = mmap(nullptr, file.size, PROT_READ, MAP_SHARED, file.descriptor, 0);
    if (map == MAP_FAILED) return 0;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((file.size + page - 1) / page);
    double share = 0;
    if (mincore(map, file.size, resident.data()) == 0)
        share = static_cast<double>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; })) /
                static_cast<double>(resident.size());
    munmap(map, file.size);
    return share;
}

void fileSearch(benchmark::State& state, Isa isa) {
    TestFile& file = testFile();
    const FileSnapshot snapshot{file.descriptor, file.size};
    const Matcher matcher(absentFour(), isa);
    for (auto _ : state) {
        const auto result = runSearch(snapshot, matcher, {SearchKind::FindForward, 0});
        if (result.status != SearchStatus::NotFound) state.SkipWithError("the pattern is in the file, or a read failed");
    }
    reportRate(state, file.size);
    state.counters["file_GiB"] = static_cast<double>(file.size / gib);
    state.counters["cached"] = cachedShare(file);
}

// The file as the program opens a file larger than it reads whole: a
// document of the engine that refers to it, searched through the snapshot
// the program hands its search thread.
void engineFileSearch(benchmark::State& state) {
    TestFile& file = testFile();
    std::optional<engine::OpenedFile> opened = engine::openFile(file.path);
    if (!opened) {
        state.SkipWithError("the file does not open");
        return;
    }
    engine::LoadOptions options;
    options.wholeReadLimit = 0;
    engine::Loaded loaded = engine::loadFile(std::move(*opened), options);
    if (loaded.status != engine::LoadStatus::Referenced) {
        state.SkipWithError("the file is not referenced");
        return;
    }
    const engine::Snapshot snapshot = loaded.document.snapshot();
    const Matcher matcher(absentFour());
    for (auto _ : state) {
        const auto result = runSearch(snapshot, matcher, {SearchKind::FindForward, 0});
        if (result.status != SearchStatus::NotFound) state.SkipWithError("the pattern is in the file, or a read failed");
    }
    reportRate(state, file.size);
    state.counters["file_GiB"] = static_cast<double>(file.size / gib);
    state.counters["cached"] = cachedShare(file);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerMemoryBenchmarks();
    benchmark::RegisterBenchmark("cancel/latency", cancelLatency)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
    // Last: it frees the memory document to make room for the file.
    for (Isa isa : supportedIsas())
        benchmark::RegisterBenchmark(
            (std::string("file_pread_4MiB_blocks/absent_4_bytes/quarnix") + (isa == bestIsa() ? "" : isaName(isa)))
                .c_str(),
            [isa](auto& state) { fileSearch(state, isa); })
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("file_referenced_engine_snapshot/absent_4_bytes/quarnix", engineFileSearch)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
