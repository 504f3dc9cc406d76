// Loading a whole file into one block of memory, fast.
//
// A large file read with one call into a fresh block spends most of its time
// not copying but in the kernel, which clears every page of the block as the
// read first touches it. Both the clearing and the copying go faster when
// several threads share them: the file is read in slices, each slice with
// its own pread at its own offset, on a few threads at once, and the block
// is given to transparent huge pages so that a page fault brings 2 MiB
// instead of 4 KiB. The threads only fill the block; the caller waits until
// all of them are done.
//
// Index:
//   1. the block (newFileBlock)
//   2. reading in slices
//   3. reading the whole file (readFileWhole)
//   4. a file read to its end (readUnsizedFile)
#include "engine/whole_read.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

// ---------------------------------------------------------------------------
// 1. The block
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

// A block read in more than one slice starts on a huge page boundary: the
// kernel can then back all of it with huge pages, and copies into it at full
// speed (a copy whose target is not aligned as its source, page cache pages,
// ran at half that speed or less). A smaller block gains nothing from either.
std::uint8_t* newFileBlock(std::size_t size)
{
    if (size <= WHOLE_READ_SLICE)
        return static_cast<std::uint8_t*>(std::malloc(size));
    const std::size_t whole = roundUp(size, HUGE_PAGE_SIZE);
    void* block = std::aligned_alloc(HUGE_PAGE_SIZE, whole);
    if (block != nullptr)
        madvise(block, whole, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(block);
}

// ---------------------------------------------------------------------------
// 2. Reading in slices
// ---------------------------------------------------------------------------

namespace {

// More readers stop paying once the memory is as busy as it gets: on a
// machine of fifteen processors more than eight gained nothing, and the rest
// of the machine stays free for other work.
constexpr unsigned MAX_READERS = 8;

// One read of a file into a block, shared by its readers: each takes the
// next slice not yet taken and reads it whole. Slices are whole huge pages of
// the block (see newFileBlock), so no two readers fault in the same page.
// `end` is the lowest offset known not to be read: a slice that fails lowers
// it, and no reader starts a slice from there on.
struct SlicedRead {
    int fd = -1;
    std::uint8_t* block = nullptr;
    std::size_t length = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> end{0};
};
static_assert(WHOLE_READ_SLICE % HUGE_PAGE_SIZE == 0);

// Reads [offset, offset + count) of the file; returns the number of bytes
// read before a read failed or met the end of the file.
std::size_t readSlice(const SlicedRead& read, std::size_t offset, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(read.fd, read.block + offset + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void lowerEnd(SlicedRead& read, std::size_t offset)
{
    std::size_t end = read.end.load();
    while (offset < end && !read.end.compare_exchange_weak(end, offset)) {
    }
}

void readSlices(SlicedRead& read)
{
    for (;;) {
        const std::size_t offset = read.next.fetch_add(WHOLE_READ_SLICE);
        if (offset >= read.length || offset >= read.end.load())
            return;
        const std::size_t count = std::min(WHOLE_READ_SLICE, read.length - offset);
        const std::size_t got = readSlice(read, offset, count);
        if (got < count)
            lowerEnd(read, offset + got);
    }
}

// Starts up to `wanted` threads reading slices; fewer when the system gives
// no more (the slices are then read by those there are).
std::vector<std::thread> startReaders(SlicedRead& read, unsigned wanted)
{
    std::vector<std::thread> readers;
    try {
        while (readers.size() < wanted)
            readers.emplace_back(readSlices, std::ref(read));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return readers;
}

// As many readers as there are processors, up to MAX_READERS, and never
// more than slices.
unsigned readersFor(std::size_t length)
{
    const std::size_t slices = std::max<std::size_t>(1, length / WHOLE_READ_SLICE);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({slices, processors, MAX_READERS}));
}

// How a finished read ended: the bytes after the first one not read are
// zeros, never what the block held before, so the block reads as the file's
// first `got` bytes, just as a single read that stopped there would leave it.
WholeRead finishRead(const SlicedRead& read, std::size_t& got)
{
    got = read.end.load();
    std::memset(read.block + got, 0, read.length - got);
    if (got < read.length)
        return WholeRead::Short;
    struct stat now {};
    const bool sameSize = fstat(read.fd, &now) == 0 && static_cast<std::size_t>(now.st_size) == read.length;
    return sameSize ? WholeRead::Whole : WholeRead::Short;
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. Reading the whole file
// ---------------------------------------------------------------------------

WholeRead readFileWhole(int fd, std::uint8_t* block, std::size_t length, std::size_t& got)
{
    SlicedRead read;
    read.fd = fd;
    read.block = block;
    read.length = length;
    read.end = length;
    std::vector<std::thread> helpers = startReaders(read, readersFor(length) - 1);
    readSlices(read);
    for (std::thread& helper : helpers)
        helper.join();
    return finishRead(read, got);
}

// ---------------------------------------------------------------------------
// 4. A file read to its end
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t UNSIZED_START = 64 * 1024;

// `block` grown to `size` bytes; null, and `block` freed, when there is no
// memory for it.
std::uint8_t* growBlock(std::uint8_t* block, std::size_t size)
{
    auto* resized = static_cast<std::uint8_t*>(std::realloc(block, size));
    if (resized == nullptr)
        std::free(block);
    return resized;
}

}  // namespace

// Such files are small as a rule (the maps of a process, its status), and
// only one read at a time is sure to give their bytes in order: they are
// read by one thread, into a block that doubles as it fills.
UnsizedRead readUnsizedFile(int fd, std::size_t limit, std::uint8_t*& block, std::size_t& got)
{
    got = 0;
    bool failed = false;
    std::size_t size = std::min(UNSIZED_START, limit + 1);
    block = static_cast<std::uint8_t*>(std::malloc(size));
    for (;;) {
        if (block == nullptr)
            return UnsizedRead::NoMemory;
        if (got == size) {
            if (size > limit) {
                std::free(block);
                block = nullptr;
                return UnsizedRead::NoMemory;
            }
            size = std::min(size * 2, limit + 1);
            block = growBlock(block, size);
            continue;
        }
        const ssize_t n = read(fd, block + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // What the block holds beyond the file goes back; an empty file keeps no
    // block at all.
    if (got == 0) {
        std::free(block);
        block = nullptr;
    } else if (got < size) {
        if (auto* fitted = static_cast<std::uint8_t*>(std::realloc(block, got)))
            block = fitted;
    }
    // A file of /proc still says 0. One that says more now was an empty
    // file that another program wrote while it was read: what was read may
    // not be what it holds.
    struct stat now {};
    const bool unsized = fstat(fd, &now) == 0 && now.st_size == 0;
    return unsized && !failed ? UnsizedRead::Whole : UnsizedRead::Short;
}

}  // namespace engine
