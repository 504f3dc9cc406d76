// Documents of files: how each kind of file opens, offsets past 2^31, 2^32
// and 2^40 on sparse files, reads that fail, files changed under the
// document, and the cache's read-ahead.
#include "tests/support/engine_fixture.h"

#include "engine/document.h"
#include "engine/file_source.h"
#include "engine/open.h"
#include "engine/whole_read.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;
using engine::Document;
using engine::FileChange;
using engine::LoadStatus;
using engine::PieceView;
using engine::ReadResult;
using engine::ReadStatus;
using engine::SourceKind;

namespace {

std::vector<PieceView> allPieces(const Document& document)
{
    std::vector<PieceView> pieces;
    document.snapshot().forEachPiece(0, document.length(), [&](const PieceView& piece) {
        pieces.push_back(piece);
        return true;
    });
    return pieces;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// --- Opening --------------------------------------------------------------------

// A file up to the bound is read whole and becomes one piece of a block that
// holds the file; beyond it the document is one piece of the file itself.
TEST(DocumentOpen, aFileIsReadWholeUpToTheBoundAndReferencedBeyondIt)
{
    TempDir dir;
    std::mt19937_64 random(1);
    struct Case {
        const char* name;
        std::size_t size;
        std::uint64_t limit;
        LoadStatus status;
        std::uint64_t toldBeforeReading;
    };
    const Case cases[] = {
        {"empty", 0, engine::wholeReadBound(), LoadStatus::Whole, 0},
        {"small", 5000, engine::wholeReadBound(), LoadStatus::Whole, 5000},
        {"at the bound", 5000, 5000, LoadStatus::Whole, 5000},
        {"past the bound", 5001, 5000, LoadStatus::Referenced, 0},
        {"of many slices", 3 * engine::WHOLE_READ_SLICE + 12345, engine::wholeReadBound(), LoadStatus::Whole,
         3 * engine::WHOLE_READ_SLICE + 12345},
    };
    for (const Case& file : cases) {
        SCOPED_TRACE(file.name);
        const Bytes bytes = randomBytes(random, file.size);
        const std::string path = dir.path("open.bin");
        writeFile(path, bytes);
        std::optional<engine::OpenedFile> opened = engine::openFile(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->size(), file.size);
        std::vector<std::uint64_t> told;
        engine::LoadOptions options;
        options.wholeReadLimit = file.limit;
        options.beforeReading = [&](std::uint64_t wholeBytes) { told.push_back(wholeBytes); };
        engine::Loaded loaded = engine::loadFile(std::move(*opened), options);

        EXPECT_EQ(loaded.status, file.status);
        EXPECT_EQ(told, std::vector<std::uint64_t>{file.toldBeforeReading});
        EXPECT_EQ(contents(loaded.document), bytes);
        EXPECT_EQ(loaded.document.referencesFile(), file.status == LoadStatus::Referenced);
        EXPECT_EQ(loaded.document.checkFile(), FileChange::None);
        const std::vector<PieceView> pieces = allPieces(loaded.document);
        ASSERT_EQ(pieces.size(), file.size == 0 ? 0u : 1u);
        if (!pieces.empty()) {
            const SourceKind source = file.status == LoadStatus::Referenced ? SourceKind::File : SourceKind::Block;
            EXPECT_EQ(pieces[0].source, source);
            EXPECT_EQ(pieces[0].sourceOffset, 0u);
            EXPECT_TRUE(loaded.document.snapshot().holdsOpenedFile(source));
        }
    }
}

// Only a regular file opens, and a FIFO without a writer does not hold the
// open up.
TEST(DocumentOpen, whatIsNoRegularFileDoesNotOpen)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.path("folder").c_str(), 0700), 0);
    for (const char* name : {"missing", "fifo", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(engine::openFile(dir.path(name)));
    }
}

// A whole read that stops early says how far it got: the document is as long
// as the file, and from there on it is zeros, which hold no file's bytes.
TEST(DocumentOpen, aWholeReadThatFailsIsShortAndSaysHowFarItGot)
{
    TempDir dir;
    std::mt19937_64 random(2);
    const Bytes bytes = randomBytes(random, 2 * engine::WHOLE_READ_SLICE + 4096);
    const std::string path = dir.path("short.bin");
    writeFile(path, bytes);
    const off_t failAt = static_cast<off_t>(engine::WHOLE_READ_SLICE + 1000);
    failReads(path, failAt, failAt + 10);
    engine::Loaded loaded = load(path);
    stopFailingReads();

    EXPECT_EQ(loaded.status, LoadStatus::Short);
    EXPECT_EQ(loaded.got, static_cast<std::uint64_t>(failAt));
    Bytes expected = bytes;
    std::fill(expected.begin() + failAt, expected.end(), 0);
    EXPECT_EQ(contents(loaded.document), expected);
    EXPECT_FALSE(loaded.document.snapshot().holdsOpenedFile(SourceKind::Block));
}

// --- Offsets of any size -------------------------------------------------------------

// A sparse file a little over 2^40 bytes, with marks across 2^31, 2^32 and
// 2^40: reads, visits, edits and undo there, in a referenced document.
TEST(DocumentLarge, offsetsAcrossTwoToTheThirtyOneThirtyTwoAndForty)
{
    TempDir dir;
    const std::string path = dir.path("sparse.bin");
    const std::uint64_t size = (std::uint64_t{1} << 40) + (std::uint64_t{1} << 20);
    const std::uint64_t boundaries[] = {std::uint64_t{1} << 31, std::uint64_t{1} << 32, std::uint64_t{1} << 40};
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        for (std::uint64_t boundary : boundaries) {
            std::uint8_t mark[16];
            for (std::size_t i = 0; i < sizeof mark; ++i)
                mark[i] = static_cast<std::uint8_t>((boundary >> 28) + i);
            ASSERT_EQ(pwrite(fd, mark, sizeof mark, static_cast<off_t>(boundary - 8)), 16);
        }
        close(fd);
    }
    for (std::uint64_t boundary : boundaries) {
        SCOPED_TRACE(boundary);
        Document document = referenced(path);
        ASSERT_EQ(document.length(), size);
        const std::uint64_t from = boundary - 8;
        Bytes window(16);
        ASSERT_EQ(document.read(from, window.data(), 16).status, ReadStatus::Ok);
        for (std::size_t i = 0; i < 16; ++i)
            ASSERT_EQ(window[i], static_cast<std::uint8_t>((boundary >> 28) + i));

        Bytes visited;
        std::vector<std::uint64_t> starts;
        EXPECT_EQ(document.snapshot().forEachSpan(from, from + 16,
                                                  [&](std::uint64_t at, const std::uint8_t* data, std::size_t count) {
                                                      starts.push_back(at);
                                                      visited.insert(visited.end(), data, data + count);
                                                      return true;
                                                  }),
                  ReadStatus::Ok);
        EXPECT_EQ(starts, std::vector<std::uint64_t>{from});
        EXPECT_EQ(visited, window);

        // The same edits on the document and on the window around the boundary.
        std::vector<engine::EditRecord> records;
        records.push_back(document.insert(boundary, Bytes{1, 2, 3}));
        window.insert(window.begin() + 8, {1, 2, 3});
        records.push_back(document.erase(boundary - 4, 5));
        window.erase(window.begin() + 4, window.begin() + 9);
        records.push_back(document.overwrite(boundary - 5, Bytes{9, 9}));
        window[3] = window[4] = 9;
        EXPECT_EQ(document.length(), size - 2);
        Bytes edited(window.size());
        ASSERT_EQ(document.read(from, edited.data(), edited.size()).status, ReadStatus::Ok);
        EXPECT_EQ(edited, window);
        const std::vector<PieceView> pieces = allPieces(document);
        // The file up to the overtyped bytes, the two typed, the one left of
        // those inserted, and the file from the boundary on.
        ASSERT_EQ(pieces.size(), 4u);
        EXPECT_EQ(pieces.back().at, boundary - 2);
        EXPECT_EQ(pieces.back().sourceOffset, boundary);

        for (auto record = records.rbegin(); record != records.rend(); ++record)
            document.undo(*record);
        EXPECT_EQ(document.length(), size);
        const std::vector<PieceView> whole = allPieces(document);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0].length, size);
    }
    Document document = referenced(path);
    Bytes last(16, 0xAA);
    ASSERT_EQ(document.read(size - 16, last.data(), 16).status, ReadStatus::Ok);
    EXPECT_EQ(last, Bytes(16, 0));
}

// --- Reads that fail ------------------------------------------------------------------

// A read over a stretch the disk cannot read stops there and says so; no byte
// of that stretch is handed out, zero or otherwise. Bytes after the stretch
// read, and once the disk reads again, so does the stretch.
TEST(DocumentFaults, aReadThatFailsHandsOutNoByteOfWhatFailed)
{
    TempDir dir;
    std::mt19937_64 random(4);
    const Bytes bytes = randomBytes(random, 1 << 20);
    const std::string path = dir.path("faulty.bin");
    writeFile(path, bytes);
    Document document = referenced(path);
    const off_t badFrom = 300000;
    const off_t badTo = 310000;
    failReads(path, badFrom, badTo);

    Bytes out(200000, 0xAA);
    const ReadResult read = document.read(200000, out.data(), out.size());
    EXPECT_EQ(read.status, ReadStatus::Failed);
    EXPECT_LE(200000 + read.done, static_cast<std::uint64_t>(badFrom));
    EXPECT_GE(200000 + read.done + read.failedLength, static_cast<std::uint64_t>(badTo));
    EXPECT_EQ(slice(out, 0, read.done), slice(bytes, 200000, 200000 + read.done));
    EXPECT_EQ(slice(out, read.done, out.size()), Bytes(out.size() - read.done, 0xAA));

    const std::uint64_t after = 200000 + read.done + read.failedLength;
    Bytes rest(1000);
    EXPECT_EQ(document.read(after, rest.data(), rest.size()).status, ReadStatus::Ok);
    EXPECT_EQ(rest, slice(bytes, after, after + 1000));

    std::uint64_t visitedTo = 0;
    const ReadStatus visit = document.snapshot().forEachSpan(
        0, document.length(), [&](std::uint64_t at, const std::uint8_t* data, std::size_t count) {
            EXPECT_EQ(Bytes(data, data + count), slice(bytes, at, at + count));
            visitedTo = at + count;
            return true;
        });
    EXPECT_EQ(visit, ReadStatus::Failed);
    EXPECT_LE(visitedTo, static_cast<std::uint64_t>(badFrom));

    stopFailingReads();
    EXPECT_EQ(contents(document), bytes);
}

// --- Files changed under the document --------------------------------------------------------

struct Change {
    const char* name;
    std::function<void(const std::string& path)> make;
    FileChange seen;
    // Whether a referenced document can no longer read the file.
    bool unreadable;
};

// Another program's write: the modification time it gets is set ahead, as a
// clock that ticks coarsely would not always make it differ.
void touchAhead(const std::string& path)
{
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += 5;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const Change changes[] = {
    {"written in place",
     [](const std::string& path) {
         const int fd = open(path.c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(fd, "new", 3, 1000), 3);
         close(fd);
         touchAhead(path);
     },
     FileChange::Modified, true},
    {"cut short",
     [](const std::string& path) {
         ASSERT_EQ(truncate(path.c_str(), 100000), 0);
         touchAhead(path);
     },
     FileChange::Truncated, true},
    {"grown",
     [](const std::string& path) {
         const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(write(fd, "more", 4), 4);
         close(fd);
     },
     FileChange::Modified, true},
    {"replaced by a new file",
     [](const std::string& path) {
         writeFile(path + ".new", Bytes(5000, 7));
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
     },
     FileChange::Replaced, false},
    {"turned into a symbolic link",
     [](const std::string& path) {
         ASSERT_EQ(rename(path.c_str(), (path + ".old").c_str()), 0);
         ASSERT_EQ(symlink((path + ".old").c_str(), path.c_str()), 0);
     },
     FileChange::SymbolicLink, false},
    {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, FileChange::Gone, false},
};

// A referenced file changed in place can no longer be read, not even the
// bytes already in the cache: a read reports it, and so does checkFile. A
// file replaced at its path keeps its bytes for the document, which still
// reads them; checkFile tells what became of the path.
TEST(DocumentChanges, aReferencedFileChangedUnderTheDocumentIsReadNoMore)
{
    std::mt19937_64 random(5);
    const Bytes bytes = randomBytes(random, 1 << 20);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        const std::string path = dir.path("watched.bin");
        writeFile(path, bytes);
        Document document = referenced(path);
        Bytes first(100);
        ASSERT_EQ(document.read(0, first.data(), first.size()).status, ReadStatus::Ok);
        change.make(path);

        Bytes later(100, 0xAA);
        const ReadResult read = document.read(900000, later.data(), later.size());
        const ReadStatus expected = change.unreadable ? ReadStatus::Changed : ReadStatus::Ok;
        EXPECT_EQ(read.status, expected);
        if (change.unreadable) {
            EXPECT_EQ(read.done, 0u);
            EXPECT_EQ(read.failedLength, later.size());
            EXPECT_EQ(later, Bytes(100, 0xAA));
        } else {
            EXPECT_EQ(later, slice(bytes, 900000, 900100));
        }
        EXPECT_EQ(document.read(0, first.data(), first.size()).status, expected);
        std::string failure;
        const Bytes visited = contents(document.snapshot(), &failure);
        if (change.unreadable)
            EXPECT_NE(failure, "");
        else
            EXPECT_EQ(visited, bytes);
        EXPECT_EQ(document.checkFile(), change.seen);
    }
}

// A document read whole does not depend on its file, but still tells what
// became of it, for the save to ask first.
TEST(DocumentChanges, aFileReadWholeIsWatchedButReadOnlyOnce)
{
    std::mt19937_64 random(6);
    const Bytes bytes = randomBytes(random, 1 << 20);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        const std::string path = dir.path("watched.bin");
        writeFile(path, bytes);
        engine::Loaded loaded = load(path);
        ASSERT_EQ(loaded.status, LoadStatus::Whole);
        change.make(path);
        EXPECT_EQ(contents(loaded.document), bytes);
        EXPECT_EQ(loaded.document.checkFile(), change.seen);
    }
}

// --- The cache -------------------------------------------------------------------------

constexpr std::size_t PAGE = 4096;
constexpr std::size_t BLOCK = engine::FileSource::BLOCK_SIZE;

// How many of the page reads from `first`, one after another, needed the disk.
std::size_t pagesFromDisk(const Document& document, std::uint64_t first, std::size_t pages, bool backwards)
{
    std::size_t fromDisk = 0;
    Bytes page(PAGE);
    for (std::size_t i = 0; i < pages; ++i) {
        const std::uint64_t at = backwards ? first - i * PAGE : first + i * PAGE;
        const std::size_t before = preadCalls();
        EXPECT_EQ(document.read(at, page.data(), PAGE).status, ReadStatus::Ok);
        fromDisk += preadCalls() != before ? 1 : 0;
    }
    return fromDisk;
}

// Pages read one after another, either way, find most blocks read ahead;
// pages read again come from the cache; and the cache holds no more than its
// bound, so after a long walk the first pages need the disk again.
TEST(DocumentCache, aWalkEitherWayIsReadAheadAndTheCacheStaysBounded)
{
    TempDir dir;
    std::mt19937_64 random(8);
    const std::size_t size = engine::FileSource::CACHE_BLOCKS * BLOCK + 64 * BLOCK;
    const std::string path = dir.path("walk.bin");
    writeFile(path, randomBytes(random, size));
    Document document = referenced(path);
    const std::size_t walk = 64 * BLOCK / PAGE;  // 64 blocks' pages

    EXPECT_LE(pagesFromDisk(document, 0, walk, false), 10u);
    EXPECT_EQ(pagesFromDisk(document, 0, walk, false), 0u);
    EXPECT_LE(pagesFromDisk(document, size - PAGE, walk, true), 10u);

    pagesFromDisk(document, 64 * BLOCK, (size - 128 * BLOCK) / PAGE, false);
    EXPECT_GT(pagesFromDisk(document, 0, 1, false), 0u);
}

}  // namespace
