/*
 * Gives the engine's tests files on disk, whole reads to compare with them, and a pread that fails
 * on demand. A test writes a file under a TempDir, opens it with load or referenced, and reads it
 * back through contents. For a bad stretch, failReads arms state that the wrapped pread looks at,
 * whatever thread it runs on, until stopFailingReads. That state and the call counter are shared
 * by the whole program, so a test has to disarm and reset them itself.
 */
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace enginetest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnix-engine-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the name is known only after it and dir_ is set
    // last.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not throw on a failed removal, as a destructor must
    // not.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes randomBytes(std::mt19937_64& random, std::size_t count)
{
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes contents(const engine::Document& document)
{
    Bytes bytes(document.length());
    const engine::ReadResult read = document.read(0, bytes.data(), bytes.size());
    EXPECT_EQ(read.status, engine::ReadStatus::Ok);
    EXPECT_EQ(read.done, bytes.size());
    return bytes;
}

Bytes contents(const engine::Snapshot& snapshot, std::string* failure)
{
    Bytes bytes;
    std::string problem;
    const engine::ReadStatus status =
        snapshot.forEachSpan(0, snapshot.length(), [&](std::uint64_t at, const std::uint8_t* data, std::size_t size) {
            // Spans have to join up: after 7 bytes the next must start at 7 and not be empty.
            // Returning false stops the visit, and the problem kept here outranks the status it
            // ends with.
            if (at != bytes.size() || size == 0) {
                problem = "a span at " + std::to_string(at) + " of " + std::to_string(size) + " after " +
                          std::to_string(bytes.size()) + " bytes";
                return false;
            }
            bytes.insert(bytes.end(), data, data + size);
            return true;
        });
    if (problem.empty() && status != engine::ReadStatus::Ok)
        problem = "the visit did not end Ok";
    if (problem.empty() && bytes.size() != snapshot.length())
        problem = "the visit ended early";
    if (!problem.empty()) {
        if (failure != nullptr)
            *failure = problem;
        else
            ADD_FAILURE() << problem;
        return {};
    }
    return bytes;
}

engine::Loaded load(const std::string& path, std::uint64_t wholeReadLimit)
{
    std::optional<engine::OpenedFile> file = engine::openFile(path);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    engine::LoadOptions options;
    options.wholeReadLimit = wholeReadLimit;
    return engine::loadFile(std::move(*file), options);
}

engine::Document referenced(const std::string& path)
{
    engine::Loaded loaded = load(path, 0);
    EXPECT_EQ(loaded.status, engine::LoadStatus::Referenced);
    return std::move(loaded.document);
}

// --- Reads that fail --------------------------------------------------------

namespace {

// Armed before the reads, read by them (on the whole read's threads too).
std::atomic<bool> failing{false};
dev_t failDevice = 0;
ino_t failInode = 0;
off_t failFrom = 0;
off_t failTo = 0;
std::atomic<std::size_t> calls{0};

}  // namespace

void failReads(const std::string& path, off_t from, off_t to)
{
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    failDevice = info.st_dev;
    failInode = info.st_ino;
    failFrom = from;
    failTo = to;
    // Set last: a read that sees the flag also sees the device, inode and range written before it.
    // Those are plain variables, so no read may run while they change.
    failing = true;
}

void stopFailingReads() { failing = false; }
std::size_t preadCalls() { return calls; }
void resetPreadCalls() { calls = 0; }

}  // namespace enginetest

extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t count, off_t offset);

extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t count, off_t offset)
{
    using namespace enginetest;
    ++calls;
    struct stat info {};
    // The range is half open. With from 100 and to 200, a read of 50 at 80 is cut to 20, one at
    // 100 gets EIO, and one at 200 passes whole.
    if (failing && fstat(fd, &info) == 0 && info.st_dev == failDevice && info.st_ino == failInode &&
        offset < failTo && offset + static_cast<off_t>(count) > failFrom) {
        if (offset >= failFrom) {
            errno = EIO;
            return -1;
        }
        count = static_cast<std::size_t>(failFrom - offset);
    }
    return __real_pread(fd, buffer, count, offset);
}
