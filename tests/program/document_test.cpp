// Loading and saving through the real queue on the headless device: titles,
// lengths, address widths, the bytes on disk, and every failure with its box.
//
// malloc, pread, write and fsync are wrapped at link time (document_test.cmake)
// so that a test can make them fail; unarmed they pass through.
#include "core/document.h"
#include "core/view_state.h"
#include "layer/save_journal.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// --- Fault injection ---------------------------------------------------------

namespace {

std::size_t failMallocOfSize = 0;   // the next malloc of this size fails
std::size_t failNewOfAtLeast = 0;   // the next allocation by new of at least this size fails
std::size_t failWriteOfSize = 0;    // a write of this size writes half, the next fails
bool failNextWrite = false;
bool failNextFsync = false;

// A load reads on several threads at once, so its faults depend on where a
// read is, not on the order of the reads. They are armed before a load and
// only read while it runs.
off_t failReadAt = -1;  // a read over this offset stops short there; one from it fails (EIO)
off_t resizeTo = -1;    // before any read gets a byte, the file takes this length,
                        // as if another program had changed it
std::mutex readsMutex;
bool resized = false;
std::vector<std::size_t> readCounts;  // the bytes each read of the last load asked for

void disarmFaults()
{
    failMallocOfSize = 0;
    failNewOfAtLeast = 0;
    failWriteOfSize = 0;
    failNextWrite = false;
    failNextFsync = false;
    failReadAt = -1;
    resizeTo = -1;
    resized = false;
}

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
ssize_t __real_pread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buffer, std::size_t count);
int __real_fsync(int fd);

void* __wrap_malloc(std::size_t size)
{
    if (failMallocOfSize != 0 && size == failMallocOfSize) {
        failMallocOfSize = 0;
        return nullptr;
    }
    return __real_malloc(size);
}

ssize_t __wrap_pread(int fd, void* buffer, std::size_t count, off_t offset)
{
    {
        const std::lock_guard lock(readsMutex);
        readCounts.push_back(count);
        if (resizeTo >= 0 && !resized) {
            resized = true;
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (truncate(self.c_str(), resizeTo) != 0)
                return -1;
        }
    }
    if (failReadAt >= 0 && offset == failReadAt) {
        errno = EIO;
        return -1;
    }
    if (failReadAt >= 0 && offset < failReadAt && offset + static_cast<off_t>(count) > failReadAt)
        count = static_cast<std::size_t>(failReadAt - offset);
    return __real_pread(fd, buffer, count, offset);
}

ssize_t __wrap_write(int fd, const void* buffer, std::size_t count)
{
    if (failNextWrite) {
        failNextWrite = false;
        errno = ENOSPC;
        return -1;
    }
    if (failWriteOfSize != 0 && count == failWriteOfSize) {
        failWriteOfSize = 0;
        failNextWrite = true;
        return __real_write(fd, buffer, count / 2);
    }
    return __real_write(fd, buffer, count);
}

int __wrap_fsync(int fd)
{
    if (failNextFsync) {
        failNextFsync = false;
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}
}

// The document itself is made with new.
namespace {
void* allocate(std::size_t size)
{
    if (failNewOfAtLeast != 0 && size >= failNewOfAtLeast) {
        failNewOfAtLeast = 0;
        return nullptr;
    }
    return __real_malloc(size != 0 ? size : 1);
}
void* allocateOrThrow(std::size_t size)
{
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

namespace fs = std::filesystem;

Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

std::string errorBoxLine(const std::string& text)
{
    return "box Quarnix|" + text + "|4041";
}

std::string infoBoxLine(const std::string& text)
{
    return "box Quarnix|" + text + "|4030";
}

// A session with helpers for the messages under test. Paths posted to the
// program live in `paths_`, so they outlive the post as the program expects.
class DocumentTest : public ::testing::Test {
protected:
    void TearDown() override { disarmFaults(); }

    void load(const std::string& path)
    {
        s.device().clearLog();
        s.post(UM_LOADFILE, MPFROMP(keep(path)));
    }
    void save(const std::string& path)
    {
        s.device().clearLog();
        s.post(UM_SAVEFILE, MPFROMP(keep(path)));
    }
    const char* keep(const std::string& path)
    {
        paths_.push_back(std::make_unique<std::string>(path));
        return paths_.back()->c_str();
    }

    // The boxes shown since the last load or save.
    std::vector<std::string> boxes() { return s.boxes(); }
    std::string lastTitle()
    {
        std::string title;
        for (const std::string& line : s.device().log())
            if (line.rfind("title ", 0) == 0)
                title = line.substr(6);
        return title;
    }
    std::string frameTitle() const { return s.title(); }

    ProgramSession s;
    std::vector<std::unique_ptr<std::string>> paths_;
};

// --- Loading -----------------------------------------------------------------

TEST_F(DocumentTest, LoadSetsTitleLengthAndAddressWidth)
{
    struct Case {
        std::size_t size;
        const char* format;
        ULONG lastLineIndex;
    };
    const Case cases[] = {
        {0, "%01X", 0},          // an empty file
        {16, "%01X", 0},         // exactly one line
        {256, "%02X", 15},
        {65536, "%04X", 4095},   // last line FFF0
        {65537, "%05X", 4096},   // last line 10000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        const std::string path = s.path("file" + std::to_string(c.size) + ".bin");
        const Bytes bytes = pattern(c.size);
        writeFileAt(path, bytes);
        s.state().modified = TRUE;
        load(path);
        const ViewState& vs = s.state();
        EXPECT_EQ(boxes(), std::vector<std::string>{});
        EXPECT_EQ(lastTitle(), "Quarnix - " + path);
        EXPECT_EQ(vs.docLength, c.size);
        EXPECT_EQ(vs.loadedLength, c.size);
        EXPECT_EQ(s.document(), bytes);
        EXPECT_NE(vs.docBuffer, nullptr) << "an empty file still gets a block";
        EXPECT_EQ(std::string(vs.fileName), path);
        EXPECT_EQ(vs.modified, FALSE);
        EXPECT_EQ(vs.bytesPerLine, 16u);
        EXPECT_EQ(vs.lastLineIndex, c.lastLineIndex);
        EXPECT_EQ(std::string(vs.addressFormat), c.format);
        EXPECT_EQ(vs.busy, FALSE);
    }
}

// The pointer shows the wait shape while the file is read, and the title
// says so; the layout follows once the load has returned.
TEST_F(DocumentTest, LoadShowsTheWaitPointerAndPostsOneRelayout)
{
    const std::string path = s.path("a.bin");
    writeFileAt(path, pattern(300));
    MessageLog log(s.client());
    load(path);
    std::vector<std::string> seen;
    for (const std::string& line : s.device().log())
        if (line.rfind("pointer", 0) == 0 || line.rfind("title", 0) == 0)
            seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"pointer wait", "title Quarnix - loading File...",
                                              "title Quarnix - " + path, "pointer arrow"}));
    const MessageLog::Table posts = log.posts();
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[0], (MessageLog::Entry{UM_LOADFILE, MessageLog::posted}));
    EXPECT_EQ(posts[1], (MessageLog::Entry{UM_RELAYOUT, MessageLog::posted}));
}

TEST_F(DocumentTest, PathsThatAreNoRegularFileAreRefusedAndChangeNothing)
{
    const std::string kept = s.path("kept.bin");
    writeFileAt(kept, pattern(40));
    load(kept);
    s.state().modified = TRUE;
    const std::string fifo = s.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(s.path("dir"));
    for (const std::string& path : {s.path("missing.bin"), s.path("dir"), fifo, std::string("/dev/null"),
                                    std::string("")}) {
        SCOPED_TRACE(path);
        const ProgramSession::DocumentState before = s.documentState();
        load(path);
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  cannot open file")});
        EXPECT_EQ(s.documentState(), before);
        EXPECT_EQ(s.state().busy, FALSE);
    }
}

// No block for the file: the old document is gone, and so is its name, so
// that a Save cannot cut the old file to nothing.
TEST_F(DocumentTest, NoMemoryForTheFileLeavesAnEmptyDocumentWithoutName)
{
    const std::string old = s.path("old.bin");
    writeFileAt(old, pattern(50));
    load(old);
    const std::string big = s.path("big.bin");
    writeFileAt(big, pattern(12345));
    failMallocOfSize = 12345;
    load(big);
    const ViewState& vs = s.state();
    EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  no memory")});
    EXPECT_EQ(vs.docBuffer, nullptr);
    EXPECT_EQ(vs.docLength, 0u);
    EXPECT_EQ(vs.loadedLength, 0u);
    EXPECT_EQ(std::string(vs.fileName), "");
    EXPECT_EQ(frameTitle(), "Quarnix - No Name");
    EXPECT_EQ(vs.busy, FALSE);
    EXPECT_EQ(readFileBytes(old), pattern(50));
}

// The offset of the first byte in which `a` and `b` differ, or -1; a
// document of many MiB is not printed whole when it is wrong.
long long firstDifference(const Bytes& a, const Bytes& b)
{
    const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return inA == a.end() && inB == b.end() ? -1 : inA - a.begin();
}

// A load that did not get the whole file, as long as it was when the load
// began and still is at its end, keeps the bytes it read (the rest reads as
// zeros) but not the file's name: a Save must never write those zeros over
// the bytes that were never read. Save As can still write elsewhere. A large
// file is read in slices, several at once: whichever slice fails, the
// document is the file up to the first byte not read, as if it had been read
// from the start in one go and stopped there.
TEST_F(DocumentTest, LoadThatMissesPartOfTheFileKeepsNoName)
{
    constexpr std::size_t SLICE = std::size_t{8} << 20;  // the slice of a whole read
    constexpr std::size_t SLICED = 4 * SLICE + 1000;  // five slices, the last a short one
    struct Case {
        const char* what;
        std::size_t size;
        off_t failAt;    // -1, or where reads stop with an error
        off_t resizeTo;  // -1, or the length the file takes once the load reads it
        std::size_t bytesRead;
    };
    const Case cases[] = {
        {"read error", 1000, 500, -1, 500},
        {"file shrinks", 1000, -1, 600, 600},
        {"file grows", 1000, -1, 1500, 1000},
        {"read error in a middle slice", SLICED, 2 * SLICE + 4321, -1, 2 * SLICE + 4321},
        {"file shrinks into a middle slice", SLICED, -1, 3 * SLICE - 77, 3 * SLICE - 77},
        {"sliced file grows", SLICED, -1, SLICED + 5, SLICED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = s.path("flaky.bin");
        const Bytes bytes = pattern(c.size);
        writeFileAt(path, bytes);
        readCounts.clear();
        failReadAt = c.failAt;
        resizeTo = c.resizeTo;
        load(path);
        disarmFaults();
        const ViewState& vs = s.state();
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  Error reading File")});
        EXPECT_EQ(vs.docLength, c.size);
        EXPECT_EQ(vs.loadedLength, c.bytesRead);
        Bytes expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.bytesRead));
        expected.resize(c.size, 0);
        EXPECT_EQ(firstDifference(s.document(), expected), -1);
        EXPECT_EQ(std::string(vs.fileName), "");
        EXPECT_EQ(frameTitle(), "Quarnix - No Name");
        EXPECT_EQ(vs.modified, FALSE);
        EXPECT_EQ(vs.busy, FALSE);
        if (c.size > SLICE) {
            ASSERT_GE(readCounts.size(), 3u);
            EXPECT_LE(*std::max_element(readCounts.begin(), readCounts.end()), c.size / 2)
                << "the file was not read in slices";
        }

        // F2 now has no name to write to; the file stays as it is.
        const Bytes onDisk = readFileBytes(path);
        ASSERT_EQ(onDisk.size(), c.resizeTo >= 0 ? static_cast<std::size_t>(c.resizeTo) : c.size);
        save(vs.fileName);
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  cannot save File")});
        EXPECT_EQ(readFileBytes(path), onDisk);
    }
}

TEST_F(DocumentTest, CancelInAnErrorBoxClosesTheProgram)
{
    s.device().queueBoxAnswer(MBID_CANCEL);
    load(s.path("missing.bin"));
    EXPECT_FALSE(s.running());
}

// --- Saving ------------------------------------------------------------------

TEST_F(DocumentTest, SaveWritesTheBytesExactlyAndTakesTheName)
{
    const std::string source = s.path("source.bin");
    const Bytes bytes = pattern(70000);
    writeFileAt(source, bytes);
    load(source);
    s.state().modified = TRUE;
    const std::string target = s.path("100% copy.bin");
    save(target);
    EXPECT_EQ(boxes(), std::vector<std::string>{infoBoxLine("  saved  " + target)});
    EXPECT_EQ(readFileBytes(target), bytes);
    EXPECT_EQ(std::string(s.state().fileName), target);
    EXPECT_EQ(frameTitle(), "Quarnix - " + target);
    EXPECT_EQ(s.state().modified, FALSE);
    // Nothing but the two files is left in the directory.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(s.dir()))
        if (entry.path().extension() == ".bin")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"100% copy.bin", "source.bin"}));
}

// The path is shown whole however long it is; fileName holds 259 characters.
TEST_F(DocumentTest, SavedBoxShowsTheWholePath)
{
    std::string name = "long-";
    name.resize(241 - s.dir().size() - 1, 'n');
    const std::string path = s.path(name);
    ASSERT_EQ(path.size(), 241u);
    save(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{infoBoxLine("  saved  " + path)});
    EXPECT_EQ(std::string(s.state().fileName), path);
}

TEST_F(DocumentTest, SaveKeepsThePermissionsOfTheOldFile)
{
    const std::string path = s.path("mode.bin");
    writeFileAt(path, pattern(10));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    load(path);
    save(path);
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const mode_t mask = umask(0);
    umask(mask);
    const std::string fresh = s.path("fresh.bin");
    save(fresh);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

// The link stays a link; the file it points to gets the bytes.
TEST_F(DocumentTest, SaveThroughASymbolicLinkReplacesItsTarget)
{
    const std::string target = s.path("target.bin");
    const std::string link = s.path("link.bin");
    writeFileAt(target, pattern(5));
    fs::create_symlink(target, link);
    writeFileAt(s.path("new.bin"), pattern(99));
    load(s.path("new.bin"));
    save(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFileBytes(target), pattern(99));
    EXPECT_EQ(std::string(s.state().fileName), link);
}

// Save As right after start: no block, no bytes, an empty file.
TEST_F(DocumentTest, SaveAsAfterStartWritesAnEmptyFile)
{
    ASSERT_EQ(s.state().docBuffer, nullptr);
    const std::string path = s.path("empty.bin");
    save(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{infoBoxLine("  saved  " + path)});
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(std::string(s.state().fileName), path);
}

TEST_F(DocumentTest, SaveThatCannotCreateTheFileChangesNothing)
{
    writeFileAt(s.path("doc.bin"), pattern(20));
    load(s.path("doc.bin"));
    s.state().modified = TRUE;
    fs::create_directory(s.path("adir"));
    for (const std::string& path : {std::string(""), s.path("no/such/dir/file.bin"), s.path("adir")}) {
        SCOPED_TRACE(path);
        const ProgramSession::DocumentState before = s.documentState();
        save(path);
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  cannot save File")});
        EXPECT_EQ(s.documentState(), before);
    }
}

// A write or a flush that fails leaves the old file as it was and no new
// file behind, and the document keeps its name and its changes.
TEST_F(DocumentTest, FailedWriteOrFlushKeepsTheOldFile)
{
    const std::string path = s.path("precious.bin");
    const Bytes old = pattern(4000);
    writeFileAt(path, old);
    load(path);
    overwriteDocumentBytes(0, {static_cast<BYTE>(old[0] ^ 0xFF)});
    s.state().modified = TRUE;
    const std::vector<std::pair<const char*, void (*)()>> faults = {
        {"write", [] { failWriteOfSize = 4000; }},
        {"fsync", [] { failNextFsync = true; }},
    };
    for (const auto& [what, arm] : faults) {
        SCOPED_TRACE(what);
        const ProgramSession::DocumentState before = s.documentState();
        arm();
        save(path);
        disarmFaults();
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  Error saving File")});
        EXPECT_EQ(readFileBytes(path), old);
        EXPECT_EQ(s.documentState(), before);
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(s.dir()))
            files += entry.path().filename().string().rfind(".quarnix", 0) == 0;
        EXPECT_EQ(files, 0u) << "a new file was left behind";
    }
}

// A real full file system: a small tmpfs, when this process may mount one.
TEST_F(DocumentTest, SaveOntoAFullFileSystemKeepsTheOldFile)
{
    const std::string mountPoint = s.path("small");
    fs::create_directory(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmount(
        &mountPoint, [](const std::string* point) { umount(point->c_str()); });
    const std::string path = mountPoint + "/old.bin";
    const Bytes old = pattern(40 * 1024);
    writeFileAt(path, old);
    writeFileAt(s.path("big.bin"), pattern(100 * 1024));
    load(s.path("big.bin"));
    save(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  Error saving File")});
    EXPECT_EQ(readFileBytes(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(mountPoint), fs::directory_iterator{}), 1);
    EXPECT_EQ(std::string(s.state().fileName), s.path("big.bin"));
}

// --- What a save keeps ----------------------------------------------------------

// Acts as an ordinary user (nobody) while alive when the tests run as root,
// so that permissions apply as they do to a user; otherwise the tests are
// an ordinary user already.
class AsOrdinaryUser {
public:
    static constexpr uid_t NOBODY = 65534;
    AsOrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        groups_.resize(static_cast<std::size_t>(getgroups(0, nullptr)));
        getgroups(static_cast<int>(groups_.size()), groups_.data());
        switched_ = setgroups(0, nullptr) == 0 && setegid(NOBODY) == 0 && seteuid(NOBODY) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (!switched_)
            return;
        if (seteuid(0) != 0 || setegid(0) != 0 || setgroups(groups_.size(), groups_.data()) != 0)
            std::abort();  // the rest of the tests would run as the wrong user
    }
    // Whether the process now acts as an ordinary user.
    bool ordinary() const { return switched_ || geteuid() != 0; }

private:
    std::vector<gid_t> groups_;
    bool switched_ = false;
};

// What the file is, apart from its bytes.
struct FileIdentity {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    nlink_t links;
    std::map<std::string, std::string> attributes;  // extended attributes and ACLs
    bool operator==(const FileIdentity&) const = default;
};

void PrintTo(const FileIdentity& identity, std::ostream* os)
{
    *os << "mode " << std::oct << identity.mode << std::dec << ", owner " << identity.uid << ':' << identity.gid
        << ", " << identity.links << " link(s), attributes";
    for (const auto& [name, value] : identity.attributes)
        *os << ' ' << name << " (" << value.size() << " bytes)";
}

FileIdentity identityOf(const std::string& path)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0)
        return {};
    FileIdentity identity{info.st_mode, info.st_uid, info.st_gid, info.st_nlink, {}};
    std::string names(static_cast<std::size_t>(std::max<ssize_t>(listxattr(path.c_str(), nullptr, 0), 0)), '\0');
    names.resize(static_cast<std::size_t>(std::max<ssize_t>(listxattr(path.c_str(), names.data(), names.size()), 0)));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(static_cast<std::size_t>(std::max<ssize_t>(getxattr(path.c_str(), name.c_str(), nullptr, 0), 0)), '\0');
        getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        identity.attributes[name] = value;
    }
    return identity;
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
        if (!entry.is_directory())
            names.push_back(entry.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// An access ACL that also lets user 1234 read: owner rw, user 1234 r,
// group r, mask r, others nothing (the kernel's binary form).
std::string accessAclWithOneUser()
{
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 4, 1234}, {0x04, 4, 0xFFFFFFFF},
                             {0x10, 4, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    const std::uint32_t version = 2;
    std::string blob(reinterpret_cast<const char*>(&version), sizeof version);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}

// A save gives the file new bytes and nothing else: its mode, owner and
// group, its other names (hard links) and its extended attributes and ACLs
// stay. A file that cannot be opened for writing is not replaced, and a
// writable file in a directory that is not can still be saved.
TEST_F(DocumentTest, SaveKeepsWhatTheFileWas)
{
    std::string top = fs::temp_directory_path().string() + "/quarnix-keep.XXXXXX";
    ASSERT_NE(mkdtemp(top.data()), nullptr);
    const bool root = geteuid() == 0;
    const std::string files = top + "/files";
    const std::string cache = top + "/cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    auto giveToUser = [&](const std::string& path) {
        if (root) {
            ASSERT_EQ(chown(path.c_str(), AsOrdinaryUser::NOBODY, AsOrdinaryUser::NOBODY), 0);
        }
    };
    chmod(top.c_str(), 0755);
    giveToUser(top);

    enum class Needs { Nothing, Root, Attributes };
    struct Case {
        const char* what;
        bool asUser;  // saved by an ordinary user, else by whoever runs the tests
        Needs needs;
        std::function<void(const std::string& file)> prepare;
        bool saved;
    };
    const Case cases[] = {
        {"read-only file in a writable directory", true, Needs::Nothing,
         [](const std::string& file) { chmod(file.c_str(), 0444); }, false},
        {"file with a second name", true, Needs::Nothing,
         [&](const std::string& file) { link(file.c_str(), (files + "/second name.bin").c_str()); }, true},
        {"another user's file saved by root", false, Needs::Root,
         [](const std::string& file) { chmod(file.c_str(), 0640); }, true},
        {"writable file in a directory that is not", true, Needs::Nothing,
         [&](const std::string&) { chmod(files.c_str(), 0555); }, true},
        // A write by its owner, without privileges, clears these bits.
        {"set-user-ID and set-group-ID file (by rename)", true, Needs::Nothing,
         [](const std::string& file) { chmod(file.c_str(), 06755); }, true},
        {"set-user-ID and set-group-ID file with a second name (in place)", true, Needs::Nothing,
         [&](const std::string& file) {
             chmod(file.c_str(), 06755);
             link(file.c_str(), (files + "/second name.bin").c_str());
         },
         true},
        {"extended attribute and ACL", true, Needs::Attributes,
         [](const std::string& file) {
             const std::string acl = accessAclWithOneUser();
             setxattr(file.c_str(), "user.note", "kept", 4, 0);
             setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0);
         },
         true},
    };
    const bool canActAsUser = AsOrdinaryUser().ordinary();
    writeFileAt(s.path("new.bin"), pattern(5000));
    const Bytes old = pattern(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.needs == Needs::Root && !root) || (c.asUser && !canActAsUser))
            continue;
        load(s.path("new.bin"));
        s.state().modified = TRUE;
        fs::remove_all(cache);
        fs::create_directory(cache);
        giveToUser(cache);
        fs::create_directory(files);
        chmod(files.c_str(), 0755);
        giveToUser(files);
        const std::string file = files + "/doc.bin";
        writeFileAt(file, old);
        giveToUser(file);
        c.prepare(file);
        const FileIdentity before = identityOf(file);
        if (c.needs == Needs::Attributes && before.attributes.size() < 2) {
            std::cout << "skipped \"" << c.what << "\": the file system holds no such attributes\n";
            fs::remove_all(files);
            continue;
        }
        const std::vector<std::string> names = namesIn(files);
        const ProgramSession::DocumentState unsaved = s.documentState();
        {
            std::optional<AsOrdinaryUser> user;
            if (c.asUser)
                user.emplace();
            save(file);
        }
        EXPECT_EQ(boxes(), std::vector<std::string>{c.saved ? infoBoxLine("  saved  " + file)
                                                             : errorBoxLine("  cannot save File")});
        EXPECT_EQ(readFileBytes(file), c.saved ? pattern(5000) : old);
        EXPECT_EQ(identityOf(file), before);
        for (const std::string& name : names)
            EXPECT_EQ(readFileBytes(files + "/" + name), readFileBytes(file)) << name;
        EXPECT_EQ(namesIn(files), names) << "a file was left behind";
        EXPECT_EQ(namesIn(cache), std::vector<std::string>{}) << "a copy was left in the cache";
        if (c.saved) {
            EXPECT_EQ(std::string(s.state().fileName), file);
            EXPECT_EQ(s.state().modified, FALSE);
        } else {
            EXPECT_EQ(s.documentState(), unsaved);
        }
        chmod(files.c_str(), 0755);
        fs::remove_all(files);
    }
    unsetenv("XDG_CACHE_HOME");
    fs::remove_all(top);
}

// A file whose folder takes no new file is written in place, after a copy of
// its old bytes in the cache folder. That copy holds the file's bytes, so
// only a folder of the user's alone (mode 0700, not a link) will do; anything
// else refuses the save with a box that names the folder, and nothing is
// written anywhere.
TEST_F(DocumentTest, SaveInPlaceKeepsItsCopyOnlyInAPrivateCacheFolder)
{
    if (!AsOrdinaryUser().ordinary())
        GTEST_SKIP() << "cannot act as an ordinary user";
    const bool root = geteuid() == 0;
    std::string top = fs::temp_directory_path().string() + "/quarnix-cache.XXXXXX";
    ASSERT_NE(mkdtemp(top.data()), nullptr);
    chmod(top.c_str(), 0755);
    const std::string files = top + "/files";
    const std::string cache = top + "/cache";
    const std::string folder = cache + "/quarnix";
    const std::string elsewhere = top + "/elsewhere";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    auto ofUser = [&](const std::string& path) {
        if (root)
            lchown(path.c_str(), AsOrdinaryUser::NOBODY, AsOrdinaryUser::NOBODY);
    };
    auto privateFolder = [&](const std::string& path) {
        fs::create_directory(path);
        chmod(path.c_str(), 0700);
        ofUser(path);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        bool saved;
    };
    const Case cases[] = {
        {"none yet: it is made", [] {}, true},
        {"a private folder", [&] { privateFolder(folder); }, true},
        {"a file", [&] { writeFileAt(folder, pattern(4)); ofUser(folder); }, false},
        {"a link to a private folder", [&] { fs::create_symlink(elsewhere, folder); ofUser(folder); }, false},
        {"a folder others may enter", [&] { privateFolder(folder); chmod(folder.c_str(), 0755); }, false},
        {"another user's folder", [&] { fs::create_directory(folder); chmod(folder.c_str(), 0700); }, false},
    };
    writeFileAt(s.path("new.bin"), pattern(5000));
    const Bytes old = pattern(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's folder" && !root)
            continue;
        load(s.path("new.bin"));
        chmod(files.c_str(), 0755);
        fs::remove_all(files);
        fs::remove_all(cache);
        fs::remove_all(elsewhere);
        privateFolder(files);
        privateFolder(elsewhere);
        fs::create_directory(cache);
        ofUser(cache);
        const std::string file = files + "/doc.bin";
        writeFileAt(file, old);
        ofUser(file);
        chmod(files.c_str(), 0555);
        c.make();
        {
            AsOrdinaryUser user;
            save(file);
        }
        const std::string refused =
            "  cannot save File: no safe place for a copy of its old bytes\\n  (" + folder + " must be a folder of yours alone)";
        EXPECT_EQ(boxes(), std::vector<std::string>{c.saved ? infoBoxLine("  saved  " + file) : errorBoxLine(refused)});
        EXPECT_EQ(readFileBytes(file), c.saved ? pattern(5000) : old);
        EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{}) << "written through the link";
        if (fs::is_directory(fs::symlink_status(folder))) {
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{}) << "a copy was left in the cache";
        }
    }
    chmod(files.c_str(), 0755);
    unsetenv("XDG_CACHE_HOME");
    fs::remove_all(top);
}

// Root can write over a file whose mode lets nobody write it; it is asked
// first, as a user is by other editors, and No changes nothing.
TEST_F(DocumentTest, RootIsAskedBeforeSavingOverAReadOnlyFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can open a read-only file for writing";
    const std::string path = s.path("read-only.bin");
    writeFileAt(s.path("new.bin"), pattern(500));
    const std::string question = "box Quarnix|  " + path + " is read-only.\\n  Save over it all the same?|4114";
    for (const ULONG answer : {MBID_NO, MBID_YES}) {
        SCOPED_TRACE(answer == MBID_YES ? "Yes" : "No");
        writeFileAt(path, pattern(40));
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        load(s.path("new.bin"));
        s.state().modified = TRUE;
        const ProgramSession::DocumentState before = s.documentState();
        s.device().queueBoxAnswer(answer);
        save(path);
        struct stat info{};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u);
        if (answer == MBID_YES) {
            EXPECT_EQ(boxes(), (std::vector<std::string>{question, infoBoxLine("  saved  " + path)}));
            EXPECT_EQ(readFileBytes(path), pattern(500));
            EXPECT_EQ(s.state().modified, FALSE);
        } else {
            EXPECT_EQ(boxes(), std::vector<std::string>{question});
            EXPECT_EQ(readFileBytes(path), pattern(40));
            EXPECT_EQ(s.documentState(), before);
        }
    }
}

// A path, or a name in it, longer than the system takes gets a box that
// says so; nothing changes.
TEST_F(DocumentTest, SaveToAPathTooLongSaysSo)
{
    writeFileAt(s.path("doc.bin"), pattern(20));
    load(s.path("doc.bin"));
    s.state().modified = TRUE;
    for (const std::string& path : {s.path(std::string(300, 'n')), "/" + std::string(5000, 'p')}) {
        SCOPED_TRACE(path.size());
        const ProgramSession::DocumentState before = s.documentState();
        save(path);
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  cannot save File: its path is too long")});
        EXPECT_EQ(s.documentState(), before);
    }
}

// The files of /proc say they are empty, yet hold bytes: they are read to
// their end. Saved over, their old bytes cannot be kept, so nothing is
// written, and nothing is left in the cache.
TEST_F(DocumentTest, FilesWhoseSizeSaysNothingAreReadWholeAndNotWrittenOver)
{
    const std::string self = "/proc/self/cmdline";
    load(self);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_FALSE(s.document().empty());
    EXPECT_EQ(s.document(), readFileBytes(self));
    EXPECT_EQ(std::string(s.state().fileName), self);
    EXPECT_EQ(frameTitle(), "Quarnix - " + self);

    const std::string cache = s.path("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string name = "/proc/self/comm";
    const Bytes before = readFileBytes(name);
    save(name);
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("  cannot save File: it holds more or fewer bytes than its size says")});
    EXPECT_EQ(readFileBytes(name), before);
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{}) << "a copy was left in the cache";
}

// --- A save cut short -------------------------------------------------------------

// What a save in place leaves when it is killed after writing `written` of
// its new bytes: the journal of the old ones, complete, and the file part
// new, part old.
void cutSaveShort(const std::string& path, const Bytes& newBytes, std::size_t written)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat info{};
    ASSERT_EQ(fstat(fd, &info), 0);
    std::optional<pm::layer::SaveJournal> journal;
    ASSERT_EQ(pm::layer::SaveJournal::begin(path, fd, info, {{0, static_cast<std::uint64_t>(info.st_size)}}, journal),
              pm::layer::SaveJournal::Start::Kept);
    ASSERT_EQ(pwrite(fd, newBytes.data(), written, 0), static_cast<ssize_t>(written));
    close(fd);
}

std::string cutShortQuestion(const std::string& path)
{
    return "box Quarnix|  A save of " + path + " was cut short.\\n  Put back the bytes the file had before it?|4114";
}

// The next open of a file whose save was cut short asks whether its old
// bytes go back. No reads the file as it is and keeps them for the next
// open; Yes puts them back before the file is read. A save of the file
// makes them useless, and they go.
TEST_F(DocumentTest, ASaveCutShortIsOfferedBackAtTheNextOpen)
{
    const std::string path = s.path("doc.bin");
    const std::string journal = s.path(".doc.bin.quarnix-journal");
    const Bytes old = pattern(3000);
    Bytes mixed = old;
    const Bytes newBytes(5000, 0xEE);
    std::fill(mixed.begin(), mixed.begin() + 1000, 0xEE);
    writeFileAt(path, old);
    cutSaveShort(path, newBytes, 1000);
    ASSERT_TRUE(fs::exists(journal));

    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        s.device().queueBoxAnswer(MBID_NO);
        load(path);
        EXPECT_EQ(boxes(), std::vector<std::string>{cutShortQuestion(path)});
        EXPECT_EQ(s.document(), mixed);
        EXPECT_EQ(readFileBytes(path), mixed);
    }
    s.device().queueBoxAnswer(MBID_YES);
    load(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{cutShortQuestion(path)});
    EXPECT_EQ(readFileBytes(path), old);
    EXPECT_EQ(s.document(), old);
    EXPECT_FALSE(fs::exists(journal));
    load(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{});

    // Kept by No, then saved over: the file is another one now.
    cutSaveShort(path, newBytes, 1000);
    s.device().queueBoxAnswer(MBID_NO);
    load(path);
    save(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{infoBoxLine("  saved  " + path)});
    EXPECT_FALSE(fs::exists(journal));
    load(path);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
}

// Only a journal of the user's own, whole, for the file as it is now is
// offered; any other is left where it is. One whose bytes cannot go back
// stays too, and the box says where.
TEST_F(DocumentTest, OnlyTheUsersWholeJournalOfTheFileIsOffered)
{
    const std::string path = s.path("doc.bin");
    const std::string journal = s.path(".doc.bin.quarnix-journal");
    const std::string elsewhere = s.path("elsewhere");
    const Bytes old = pattern(3000);
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another user's", true, [&] { ASSERT_EQ(chown(journal.c_str(), AsOrdinaryUser::NOBODY, 0), 0); }},
        {"a link to a journal", false, [&] { fs::rename(journal, elsewhere); fs::create_symlink(elsewhere, journal); }},
        {"damaged", false,
         [&] {
             Bytes bytes = readFileBytes(journal);
             bytes.back() ^= 0x01;
             writeFileAt(journal, bytes);
         }},
        {"of a file since replaced", false,
         [&] {
             writeFileAt(s.path("other.bin"), readFileBytes(path));
             fs::rename(s.path("other.bin"), path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        fs::remove(journal);
        fs::remove(elsewhere);
        writeFileAt(path, old);
        cutSaveShort(path, Bytes(3000, 0xEE), 10);
        c.change();
        const Bytes before = readFileBytes(path);
        load(path);
        EXPECT_EQ(boxes(), std::vector<std::string>{});
        EXPECT_EQ(readFileBytes(path), before);
        EXPECT_TRUE(fs::exists(fs::symlink_status(journal))) << "the journal went";
    }

    if (!AsOrdinaryUser().ordinary())
        return;
    SCOPED_TRACE("the file cannot be written any more");
    fs::remove(journal);
    fs::remove(elsewhere);
    writeFileAt(path, old);
    if (root) {
        ASSERT_EQ(chown(path.c_str(), AsOrdinaryUser::NOBODY, AsOrdinaryUser::NOBODY), 0);
        ASSERT_EQ(chown(s.dir().c_str(), AsOrdinaryUser::NOBODY, AsOrdinaryUser::NOBODY), 0);
    }
    {
        AsOrdinaryUser user;
        cutSaveShort(path, Bytes(3000, 0xEE), 10);
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        s.device().queueBoxAnswer(MBID_YES);
        load(path);
    }
    EXPECT_EQ(boxes(), (std::vector<std::string>{cutShortQuestion(path),
                                                 errorBoxLine("  cannot put the old bytes back:\\n  they stay in " + journal)}));
    EXPECT_TRUE(fs::exists(journal));
    if (root) {
        chown(s.dir().c_str(), 0, 0);
    }
}

// --- New and the ASCII table --------------------------------------------------

TEST_F(DocumentTest, NewAndAsciiTableReplaceTheDocument)
{
    writeFileAt(s.path("doc.bin"), pattern(3000));
    load(s.path("doc.bin"));
    s.state().topOffset = 64;

    loadAsciiTable(s.client());
    s.pump();
    const ViewState& vs = s.state();
    Bytes table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(i);
    EXPECT_EQ(s.document(), table);
    EXPECT_EQ(frameTitle(), "Quarnix - ASCII Table");
    EXPECT_EQ(std::string(vs.fileName), "");
    EXPECT_EQ(vs.topOffset, 0);
    EXPECT_EQ(vs.lastLineIndex, 15u);
    EXPECT_EQ(std::string(vs.addressFormat), "%02X");

    newDocument(s.client());
    s.pump();
    EXPECT_NE(vs.docBuffer, nullptr);
    EXPECT_EQ(vs.docLength, 0u);
    EXPECT_EQ(frameTitle(), "Quarnix - No Name");
    EXPECT_EQ(std::string(vs.addressFormat), "%01X");
    // The cursor sits on the first digit of the top line.
    EXPECT_EQ(vs.cursorX, static_cast<LONG>(vs.columnTable[0]) * vs.charWidth);
    EXPECT_EQ(vs.cursorY, vs.clientHeight - vs.charHeight - vs.descender);
}

TEST_F(DocumentTest, NoMemoryForNewOrAsciiTableLeavesAnEmptyDocument)
{
    // The first allocation of at least this size that the command makes
    // is the document's (New) or the one for its bytes (the table).
    struct Case {
        const char* what;
        std::size_t blockSize;
        void (*command)(HWND);
        const char* title;
    };
    const Case cases[] = {
        {"New", 100, newDocument, "Quarnix - No Name"},
        {"ASCII Table", 256, loadAsciiTable, "Quarnix - ASCII Table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileAt(s.path("doc.bin"), pattern(30));
        load(s.path("doc.bin"));
        s.device().clearLog();
        failNewOfAtLeast = c.blockSize;
        c.command(s.client());
        s.pump();
        EXPECT_EQ(boxes(), std::vector<std::string>{errorBoxLine("no mem")});
        EXPECT_EQ(s.state().docBuffer, nullptr);
        EXPECT_EQ(s.state().docLength, 0u);
        EXPECT_EQ(s.state().loadedLength, 0u);
        EXPECT_EQ(std::string(s.state().fileName), "");
        EXPECT_EQ(frameTitle(), c.title);
    }
}

// --- Long paths ------------------------------------------------------------------

// fileName holds 259 characters. A longer path is loaded and shown whole in
// the title, but it is not cut into a name that Save would write to; Save
// says why it cannot save there.
TEST(DocumentLongPath, LongerPathThanTheFieldLoadsWithoutAName)
{
    std::string top = fs::temp_directory_path().string() + "/quarnix-long.XXXXXX";
    ASSERT_NE(mkdtemp(top.data()), nullptr);
    std::string dir = top;
    while (dir.size() < 300)
        dir += "/directory-with-a-long-name";
    fs::create_directories(dir);
    const std::string path = dir + "/file.bin";
    writeFileAt(path, pattern(33));
    {
        ProgramSession s(optionsWithFile(path));
        EXPECT_EQ(s.document(), pattern(33));
        EXPECT_EQ(std::string(s.state().fileName), "");
        char title[1024];
        WinQueryWindowText(s.frame(), sizeof title, title);
        EXPECT_EQ(std::string(title), "Quarnix - " + path);
        s.device().clearLog();
        s.key(VK_F2);
        EXPECT_EQ(s.boxes(), std::vector<std::string>{errorBoxLine("  cannot save File: its path is too long")});
        EXPECT_EQ(readFileBytes(path), pattern(33));
    }
    fs::remove_all(top);
}

}  // namespace
