// FileSaveJob with contents of its own: bytes in memory and ranges of open
// files, as a document of pieces hands them over. Each way of saving (a new
// file, by rename, in place whole, in place by ranges) writes exactly the
// contents, in slices for a large file; in place, the bytes of the file that
// move are read before their place is written over, whatever the order; and
// a save cancelled at any step, or whose contents cannot be read, leaves the
// file as it was and nothing beside it.
#include "platform/pm.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The contents as a list of spans, each of memory or of an open file, and
// the ranges to offer when the save may write only those.
class ListContents : public SaveContents {
public:
    struct Part {
        Bytes bytes;             // in memory, unless empty
        int fd = -1;             // else in this file
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    std::vector<Part> parts;
    std::vector<FileRange> ranges;  // offered when `offerRanges`
    bool offerRanges = false;
    SaveRead readAs = SaveRead::Ok;  // what spans() says from the second call on
    std::vector<OverwrittenSpan> overwritten;
    int journal = -1;
    int spansCalls = 0;

    std::uint64_t length() const override
    {
        std::uint64_t total = 0;
        for (const Part& part : parts)
            total += part.fd >= 0 ? part.length : part.bytes.size();
        return total;
    }
    SaveRead spans(std::uint64_t from, std::uint64_t to, const std::function<bool(const SaveSpan&)>& take) override
    {
        if (spansCalls++ > 0 && readAs != SaveRead::Ok)
            return readAs;
        std::uint64_t at = 0;
        for (const Part& part : parts) {
            const std::uint64_t length = part.fd >= 0 ? part.length : part.bytes.size();
            const std::uint64_t start = std::max(from, at);
            const std::uint64_t end = std::min(to, at + length);
            if (start < end) {
                const std::uint64_t skip = start - at;
                const SaveSpan span = part.fd >= 0 ? SaveSpan{start, end - start, nullptr, part.fd, part.offset + skip}
                                                   : SaveSpan{start, end - start, part.bytes.data() + skip, -1, 0};
                if (!take(span))
                    break;
            }
            at += length;
        }
        return SaveRead::Ok;
    }
    SaveRead verify() override { return readAs; }
    bool changedRanges(const FileVersion&, std::vector<FileRange>& out) override
    {
        if (offerRanges)
            out = ranges;
        return offerRanges;
    }
    bool overwriting(const FileVersion&, int journalFd, const OverwrittenSpan* spans, std::size_t count) override
    {
        journal = dup(journalFd);
        overwritten.assign(spans, spans + count);
        return true;
    }

    // The contents, put together.
    Bytes all() const
    {
        Bytes bytes;
        for (const Part& part : parts) {
            if (part.fd < 0) {
                bytes.insert(bytes.end(), part.bytes.begin(), part.bytes.end());
                continue;
            }
            const std::size_t at = bytes.size();
            bytes.resize(at + part.length);
            EXPECT_EQ(pread(part.fd, bytes.data() + at, part.length, static_cast<off_t>(part.offset)),
                      static_cast<ssize_t>(part.length));
        }
        return bytes;
    }
};

Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (BYTE& byte : bytes)
        byte = static_cast<BYTE>(random());
    return bytes;
}

ino_t inodeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_ino;
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

FileSave runToEnd(FileSaveJob& job, int* steps = nullptr)
{
    FileSave result = FileSave::Running;
    int count = 0;
    while (result == FileSave::Running) {
        result = job.step();
        ++count;
    }
    if (steps != nullptr)
        *steps = count;
    return result;
}

class FileSaveJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testDirectory() + "/save-job";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ + "/file.bin";
    }
    void TearDown() override
    {
        for (int fd : open_)
            close(fd);
        fs::remove_all(dir_);
    }
    // The file at `path`, open for reading as a document that references it.
    int openForReading(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        open_.push_back(fd);
        return fd;
    }

    std::string dir_;
    std::string path_;
    std::vector<int> open_;
};

// The target's own bytes in another order, with bytes from memory between
// them, saved in place (a second name keeps the rename from being taken):
// each byte of the file is read before its place is written over, whether
// the bytes move towards the start, towards the end, or change places.
TEST_F(FileSaveJobTest, BytesOfTheFileItselfMovedInPlaceAreReadBeforeTheyAreWrittenOver)
{
    const Bytes old = randomBytes(3 << 20, 1);
    const std::uint64_t size = old.size();
    struct Case {
        const char* what;
        std::vector<ListContents::Part> parts;  // fd -2 stands for the target
    };
    const Case cases[] = {
        {"a byte deleted at the start", {{{}, -2, 1, size - 1}}},
        {"a byte put in at the start", {{{0x41}, -1, 0, 0}, {{}, -2, 0, size}}},
        {"the halves swapped", {{{}, -2, size / 2, size - size / 2}, {{}, -2, 0, size / 2}}},
        {"cut short, a run in the middle typed over",
         {{{}, -2, 0, 1000}, {Bytes(5000, 0xEE), -1, 0, 0}, {{}, -2, 6000, size - 7000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileAt(path_, old);
        const std::string second = dir_ + "/second name.bin";
        fs::remove(second);
        ASSERT_EQ(link(path_.c_str(), second.c_str()), 0);
        const int fd = openForReading(path_);
        ListContents contents;
        for (ListContents::Part part : c.parts) {
            if (part.fd == -2)
                part.fd = fd;
            contents.parts.push_back(part);
        }
        const Bytes expected = contents.all();
        const ino_t inode = inodeOf(path_);
        FileSaveJob job(path_.c_str(), contents);
        EXPECT_EQ(runToEnd(job), FileSave::Saved);
        EXPECT_EQ(job.way(), FileSaveJob::Way::InPlace);
        EXPECT_EQ(readFileBytes(path_), expected);
        EXPECT_EQ(inodeOf(path_), inode);
        EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"file.bin", "second name.bin"}));
        // The journal the contents were handed holds the old bytes of every
        // range written over.
        for (const OverwrittenSpan& span : contents.overwritten) {
            Bytes kept(span.length);
            ASSERT_EQ(pread(contents.journal, kept.data(), kept.size(), static_cast<off_t>(span.journalOffset)),
                      static_cast<ssize_t>(kept.size()));
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), old.begin() + static_cast<std::ptrdiff_t>(span.at)));
        }
        close(contents.journal);
    }
}

// Overtypes only: the ranges alone are written, the file keeps its inode,
// and the journal held the old bytes of just those ranges.
TEST_F(FileSaveJobTest, ChangedRangesAreWrittenInPlaceAlone)
{
    const Bytes old = randomBytes(1 << 20, 2);
    writeFileAt(path_, old);
    const int fd = openForReading(path_);
    ListContents contents;
    contents.parts = {{{}, fd, 0, 1000}, {Bytes(3, 0xAA), -1, 0, 0}, {{}, fd, 1003, old.size() - 1003}};
    contents.ranges = {{1000, 3}};
    contents.offerRanges = true;
    Bytes expected = old;
    std::fill_n(expected.begin() + 1000, 3, 0xAA);
    const ino_t inode = inodeOf(path_);
    FileSaveJob job(path_.c_str(), contents);
    EXPECT_EQ(runToEnd(job), FileSave::Saved);
    EXPECT_EQ(job.way(), FileSaveJob::Way::InPlaceRanges);
    EXPECT_EQ(job.bytesToDo(), 6u);  // three old bytes kept, three new ones written
    EXPECT_EQ(readFileBytes(path_), expected);
    EXPECT_EQ(inodeOf(path_), inode);
    ASSERT_EQ(contents.overwritten.size(), 1u);
    EXPECT_EQ(contents.overwritten[0].at, 1000u);
    EXPECT_EQ(contents.overwritten[0].length, 3u);
    EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"file.bin"});
    close(contents.journal);
}

// A large file copied from another one goes in slices, and by rename.
TEST_F(FileSaveJobTest, ALargeSaveTakesSlicesAndIsRenamed)
{
    constexpr std::uint64_t SIZE = std::uint64_t{192} << 20;
    const std::string source = dir_ + "/source.bin";
    const Bytes head = randomBytes(4096, 3);
    writeFileAt(source, head);
    ASSERT_EQ(truncate(source.c_str(), SIZE), 0);  // the rest a hole
    const int fd = openForReading(source);
    writeFileAt(path_, Bytes(10, 1));
    ListContents contents;
    contents.parts = {{Bytes{0x42}, -1, 0, 0}, {{}, fd, 1, SIZE - 1}};
    FileSaveJob job(path_.c_str(), contents);
    int steps = 0;
    EXPECT_EQ(runToEnd(job, &steps), FileSave::Saved);
    EXPECT_EQ(job.way(), FileSaveJob::Way::Renamed);
    EXPECT_GT(steps, 2);
    EXPECT_EQ(fs::file_size(path_), SIZE);
    const Bytes saved = readFileBytes(path_);
    EXPECT_EQ(saved[0], 0x42);
    EXPECT_TRUE(std::equal(head.begin() + 1, head.end(), saved.begin() + 1));
    EXPECT_EQ(std::count(saved.begin() + 4096, saved.end(), 0), saved.end() - saved.begin() - 4096);
}

// Cancelled after any number of steps, or given contents that cannot be
// read or that changed, the save leaves the old file and nothing beside it,
// whichever way it was going.
TEST_F(FileSaveJobTest, ACancelledOrUnreadableSaveLeavesTheFileAsItWas)
{
    const Bytes old = randomBytes(8 << 20, 4);
    struct Way {
        const char* what;
        bool secondName;  // in place
        bool ranges;
    };
    const Way ways[] = {{"by rename", false, false}, {"in place", true, false}, {"by ranges", false, true}};
    for (const Way& way : ways) {
        for (int cancelAfter = 0; cancelAfter < 6; ++cancelAfter) {
            for (SaveRead readAs : {SaveRead::Ok, SaveRead::Failed, SaveRead::Changed}) {
                if (readAs != SaveRead::Ok && cancelAfter > 0)
                    continue;
                SCOPED_TRACE(testing::Message() << way.what << ", cancelled after " << cancelAfter
                                                << " steps, read " << static_cast<int>(readAs));
                fs::remove_all(dir_);
                fs::create_directories(dir_);
                writeFileAt(path_, old);
                std::vector<std::string> names{"file.bin"};
                if (way.secondName) {
                    ASSERT_EQ(link(path_.c_str(), (dir_ + "/second.bin").c_str()), 0);
                    names.push_back("second.bin");
                }
                const int fd = openForReading(path_);
                ListContents contents;
                contents.parts = {{{}, fd, 0, 100}, {Bytes(old.size() - 200, 0x5A), -1, 0, 0},
                                  {{}, fd, old.size() - 100, 100}};
                contents.ranges = {{100, old.size() - 200}};
                contents.offerRanges = way.ranges;
                contents.readAs = readAs;
                FileSave result = FileSave::Running;
                {
                    FileSaveJob job(path_.c_str(), contents);
                    for (int step = 0; step < cancelAfter && result == FileSave::Running; ++step)
                        result = job.step();
                    if (readAs == SaveRead::Ok) {
                        job.cancel();
                        if (result == FileSave::Running)
                            result = job.step();
                    } else {
                        result = runToEnd(job);
                    }
                }
                if (result != FileSave::Saved) {
                    const FileSave expected = readAs == SaveRead::Failed    ? FileSave::ReadFailed
                                              : readAs == SaveRead::Changed ? FileSave::Changed
                                                                            : FileSave::Cancelled;
                    EXPECT_EQ(result, expected);
                    EXPECT_EQ(readFileBytes(path_), old);
                }
                EXPECT_EQ(namesIn(dir_), names);
                if (contents.journal >= 0)
                    close(contents.journal);
            }
        }
    }
}

}  // namespace
