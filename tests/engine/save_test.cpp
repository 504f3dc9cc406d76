// What a save asks of the document: its bytes as extents for the kernel to
// copy, the ranges overtyping changed, and, when the save writes over the
// very file the document references, the old bytes kept so that every
// piece of the document, of its snapshots and of its edit records reads
// what it read before. The save itself is the layer's; here the test writes
// the file as a save in place does: a journal of the old bytes first, then
// the new bytes over them.
#include "tests/support/engine_fixture.h"

#include "engine/document.h"
#include "engine/open.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;
using engine::ByteRange;
using engine::Document;
using engine::EditRecord;
using engine::Extent;
using engine::FileIdentity;
using engine::LoadStatus;
using engine::OverwrittenRange;
using engine::ReadStatus;

namespace {

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FileIdentity identityOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return FileIdentity::of(info);
}

// The document's bytes put together from its extents as a save copies them:
// memory as it is, files read at the offsets given.
Bytes fromExtents(const engine::Snapshot& snapshot)
{
    Bytes bytes;
    const ReadStatus status = snapshot.forEachExtent(0, snapshot.length(), [&](const Extent& extent) {
        EXPECT_EQ(extent.at, bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + extent.length);
        if (extent.bytes != nullptr)
            std::copy_n(extent.bytes, extent.length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        else
            EXPECT_EQ(pread(extent.fd, bytes.data() + at, extent.length, static_cast<off_t>(extent.fdOffset)),
                      static_cast<ssize_t>(extent.length));
        return true;
    });
    EXPECT_EQ(status, ReadStatus::Ok);
    return bytes;
}

// A save in place of `document` to its file at `path`: the old bytes of
// `ranges` go into a journal (a file of its own, removed at once and kept
// open, as the layer's is once the save is over), then the document's bytes
// are written over the file, and the file takes the document's length.
void saveInPlace(Document& document, const std::string& path, const std::vector<ByteRange>& ranges)
{
    const Bytes now = contents(document);
    const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::string journalPath = path + ".journal";
    const int journal = open(journalPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(journal, 0);
    unlink(journalPath.c_str());
    std::vector<OverwrittenRange> kept;
    std::uint64_t at = 64;  // as if after a header
    for (const ByteRange& range : ranges) {
        Bytes old(range.length);
        ASSERT_EQ(pread(file, old.data(), old.size(), static_cast<off_t>(range.offset)),
                  static_cast<ssize_t>(old.size()));
        ASSERT_EQ(pwrite(journal, old.data(), old.size(), static_cast<off_t>(at)), static_cast<ssize_t>(old.size()));
        kept.push_back({range.offset, range.length, at});
        at += range.length + 16;
    }
    ASSERT_TRUE(document.keepOverwritten(identityOf(path), journal, kept));
    close(journal);  // the document keeps its own descriptor where it needs one
    for (const ByteRange& range : ranges) {
        const std::uint64_t end = std::min<std::uint64_t>(range.offset + range.length, now.size());
        if (range.offset < end) {
            ASSERT_EQ(pwrite(file, now.data() + range.offset, end - range.offset, static_cast<off_t>(range.offset)),
                      static_cast<ssize_t>(end - range.offset));
        }
    }
    ASSERT_EQ(ftruncate(file, static_cast<off_t>(now.size())), 0);
    close(file);
    document.saved(path, identityOf(path));
}

// --- Changed ranges -----------------------------------------------------------------

// Overtypes of a referenced file are the ranges a save writes, apart and in
// order; anything that moves a byte of the file, another version of the
// file, or a document read whole, and there are none to give.
TEST(DocumentSave, overtypesOfAReferencedFileAreItsChangedRanges)
{
    TempDir dir;
    std::mt19937_64 random(11);
    const std::string path = dir.path("ranges.bin");
    writeFile(path, randomBytes(random, 300000));
    Document document = referenced(path);
    const FileIdentity now = identityOf(path);
    ASSERT_EQ(document.changedRanges(now), std::vector<ByteRange>{});

    const std::uint8_t a[] = {1, 2, 3};
    document.overwrite(1000, a);
    document.overwrite(1003, a);  // goes on from the first
    document.overwrite(250000, a);
    EXPECT_EQ(document.changedRanges(now), (std::vector<ByteRange>{{1000, 6}, {250000, 3}}));
    document.overwrite(299999, a);  // grows the document
    EXPECT_EQ(document.changedRanges(now), std::nullopt);
    document.erase(300000, 2);
    ASSERT_TRUE(document.changedRanges(now));

    FileIdentity other = now;
    other.modified.tv_nsec += 1;
    EXPECT_EQ(document.changedRanges(other), std::nullopt);
    document.insert(5, a);
    document.erase(10, 3);  // the length is back, but bytes moved
    EXPECT_EQ(document.changedRanges(now), std::nullopt);

    engine::Loaded whole = load(path);
    ASSERT_EQ(whole.status, LoadStatus::Whole);
    whole.document.overwrite(0, a);
    EXPECT_EQ(whole.document.changedRanges(now), std::nullopt);
}

// --- Saved over the file it references -------------------------------------------

// A document with edits, records of them and a snapshot, saved in place over
// its own file by ranges and then whole (bytes moved, the file shorter):
// after each save the document, the snapshot and every record read what
// they read before, and undoing every record gives the file as it was
// opened. The kept bytes are held in memory when they are few and in the
// journal when they are many; the next save by ranges knows which ranges of
// the file are the document's own again.
TEST(DocumentSave, everyPieceReadsWhatItReadBeforeTheFileWasWrittenOver)
{
    for (const std::size_t size : {std::size_t{200000}, std::size_t{6} << 20}) {
        SCOPED_TRACE(size);
        TempDir dir;
        std::mt19937_64 random(12);
        const std::string path = dir.path("saved.bin");
        const Bytes original = randomBytes(random, size);
        writeFile(path, original);
        Document document = referenced(path);
        std::deque<EditRecord> records;

        const Bytes typed = randomBytes(random, size / 3);
        records.push_back(document.overwrite(100, typed));
        records.push_back(document.overwrite(size - 50, Bytes(50, 0xEE)));
        const engine::Snapshot before = document.snapshot();
        const Bytes edited = contents(document);
        const std::optional<std::vector<ByteRange>> ranges = document.changedRanges(identityOf(path));
        ASSERT_TRUE(ranges);
        saveInPlace(document, path, *ranges);
        ASSERT_EQ(readFileBytes(path), edited);
        EXPECT_EQ(contents(document), edited);
        EXPECT_EQ(contents(before), edited);
        EXPECT_EQ(fromExtents(document.snapshot()), edited);
        EXPECT_EQ(document.checkFile(), engine::FileChange::None);

        // Undoing the second edit puts back a piece of the file whose bytes
        // on disk are the edit's now: a range to write again, with the bytes
        // the file had when it was opened.
        document.undo(records.back());
        records.pop_back();
        const std::optional<std::vector<ByteRange>> again = document.changedRanges(identityOf(path));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->back(), (ByteRange{size - 50, 50}));

        // A whole rewrite that moves every byte of the file and cuts it short.
        records.push_back(document.erase(0, 7));
        const Bytes moved = contents(document);
        saveInPlace(document, path, {{0, size}});
        ASSERT_EQ(readFileBytes(path), moved);
        EXPECT_EQ(contents(document), moved);
        EXPECT_EQ(contents(before), edited);
        EXPECT_EQ(document.changedRanges(identityOf(path)), std::nullopt);

        while (!records.empty()) {
            document.undo(records.back());
            records.pop_back();
        }
        EXPECT_EQ(contents(document), original);
        EXPECT_EQ(fromExtents(document.snapshot()), original);
    }
}

// Saved elsewhere, or replaced by a new file at its path, the document goes
// on reading the file it opened; the new file is what it watches and what
// ranges would be measured against, and they are none: the file at the path
// is not the one its pieces read.
TEST(DocumentSave, savedAsAnotherFileTheDocumentStillReadsItsOwn)
{
    TempDir dir;
    std::mt19937_64 random(13);
    const std::string path = dir.path("first.bin");
    const Bytes original = randomBytes(random, 100000);
    writeFile(path, original);
    Document document = referenced(path);
    const std::uint8_t a[] = {9};
    document.overwrite(10, a);
    const Bytes edited = contents(document);

    const std::string other = dir.path("second.bin");
    writeFile(other, fromExtents(document.snapshot()));
    document.saved(other, identityOf(other));
    EXPECT_EQ(contents(document), edited);
    EXPECT_EQ(document.changedRanges(identityOf(other)), std::nullopt);
    EXPECT_EQ(document.checkFile(), engine::FileChange::None);
    writeFile(other, {1, 2, 3});
    EXPECT_EQ(document.checkFile(), engine::FileChange::Truncated);
    EXPECT_EQ(contents(document), edited);
}

// A snapshot tells a save whether the file its bytes came from was changed
// while they were copied.
TEST(DocumentSave, aFileChangedWhileItIsCopiedIsToldByTheSnapshot)
{
    TempDir dir;
    std::mt19937_64 random(14);
    const std::string path = dir.path("copied.bin");
    writeFile(path, randomBytes(random, 100000));
    Document document = referenced(path);
    const engine::Snapshot snapshot = document.snapshot();
    EXPECT_EQ(snapshot.fileStatus(), ReadStatus::Ok);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(snapshot.fileStatus(), ReadStatus::Changed);
    EXPECT_EQ(snapshot.forEachExtent(0, 10, [](const Extent&) { return true; }), ReadStatus::Changed);
}

// --- Files whose size says nothing -------------------------------------------------

// The files of /proc say they are empty and hold bytes: they are read to
// their end. An empty file is an empty document; one that holds more than
// the limit is no memory.
TEST(DocumentOpen, aFileWhoseSizeSaysNothingIsReadToItsEnd)
{
    engine::Loaded status = load("/proc/self/status");
    ASSERT_EQ(status.status, LoadStatus::Whole);
    EXPECT_GT(status.document.length(), 100u);
    EXPECT_EQ(contents(status.document).front(), 'N');  // "Name:"

    TempDir dir;
    writeFile(dir.path("empty.bin"), {});
    engine::Loaded empty = load(dir.path("empty.bin"));
    EXPECT_EQ(empty.status, LoadStatus::Whole);
    EXPECT_EQ(empty.document.length(), 0u);

    std::optional<engine::OpenedFile> file = engine::openFile("/proc/self/status");
    ASSERT_TRUE(file);
    engine::LoadOptions options;
    options.unsizedReadLimit = 10;
    EXPECT_EQ(engine::loadFile(std::move(*file), options).status, LoadStatus::NoMemory);
}

}  // namespace
