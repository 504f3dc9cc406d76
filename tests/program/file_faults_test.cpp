// Every file-system call of a load, a save, a settings write and the reads
// of a referenced file while it is scrolled, made to fail in turn, and the
// process killed at each of them.
//
// A first run of each operation records the calls it makes on the files of
// the test. Then the operation runs again for each recorded call and each
// way that call can fail (EIO, ENOSPC, EACCES, and a short count for reads
// and writes), with that one call failing. Each time, the user's file and
// the settings file must hold exactly the bytes the table says, no other
// file may be left behind, and the box and the document must be those that
// failure gives. A recorded call the table has no row for fails the test,
// so a new call in the code needs a row here.
//
// Then each save runs once more for each recorded call in a child process
// that is killed just before that call, as by a power cut or kill -9. What
// it leaves must be the old file or the new one, or else the next open of
// the file says that a save was cut short and Yes brings the old bytes back;
// and the next save leaves nothing behind of the one cut short.
//
// The calls are wrapped at link time (file_faults_test.cmake); they pass
// straight through unless a run is recording.
#include "core/view_state.h"
#include "engine/document.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

// --- The wrapped calls ---------------------------------------------------------

namespace {

constexpr int SHORT_COUNT = -1;  // a read or write that does half of what it was asked

struct Call {
    std::string name;
    std::string file;  // the part the file plays in the operation: "file", "new file", "copy", ...
    bool operator==(const Call&) const = default;
};

struct Injection {
    std::function<std::string(const std::string& path)> roleOf;  // "" for files not under test
    bool recording = false;
    std::vector<Call> calls;
    std::map<int, std::string> paths;  // descriptors opened while recording
    std::size_t failAt = SIZE_MAX;     // the index in `calls` of the call that fails
    int failWith = 0;                  // an errno, or SHORT_COUNT
    std::size_t killAt = SIZE_MAX;     // the index of the call before which the process is killed
    bool refuseBesideJournal = false;  // no journal can be made beside the file, recording or not,
                                       // as in a folder that takes no new file
} injection;

// Records a call on `path`; what it is to fail with (an errno or
// SHORT_COUNT), 0 when it is to run.
int faultOn(const char* name, const std::string& path)
{
    if (!injection.roleOf)
        return 0;
    std::string role = injection.roleOf(path);
    if (role.empty())
        return 0;
    const bool refused = injection.refuseBesideJournal && role == "journal" && std::strcmp(name, "open") == 0;
    if (!injection.recording)
        return refused ? EACCES : 0;
    injection.calls.push_back({name, role});
    const std::size_t index = injection.calls.size() - 1;
    if (index == injection.killAt)
        raise(SIGKILL);
    if (index == injection.failAt)
        return injection.failWith;
    return refused ? EACCES : 0;
}

int faultOnFd(const char* name, int fd)
{
    const auto it = injection.paths.find(fd);
    return it == injection.paths.end() ? 0 : faultOn(name, it->second);
}

int failure(int fault)
{
    errno = fault;
    return -1;
}

// Every descriptor is known by its path until it is closed, also one opened
// before the recording: a referenced file is read through the descriptor
// its load opened.
void remember(int fd, const std::string& path)
{
    if (fd >= 0)
        injection.paths[fd] = path;
}

// A read or write: failed outright, or made to move half the bytes.
template <typename Real>
ssize_t transfer(const char* name, int fd, std::size_t count, Real real)
{
    const int fault = faultOnFd(name, fd);
    if (fault == 0)
        return real(count);
    if (fault != SHORT_COUNT)
        return failure(fault);
    return real(count > 1 ? count / 2 : count);
}

// A call that fails outright or runs.
template <typename Real>
int plain(int fault, Real real)
{
    return fault != 0 ? failure(fault) : real();
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buffer, std::size_t count);
ssize_t __real_pread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buffer, std::size_t count);
ssize_t __real_pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
ssize_t __real_copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count,
                               unsigned flags);
int __real_fsync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t owner, gid_t group);
ssize_t __real_flistxattr(int fd, char* list, std::size_t size);
ssize_t __real_fgetxattr(int fd, const char* name, void* value, std::size_t size);
int __real_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int __real_close(int fd);

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (const int fault = faultOn("open", path))
        return failure(fault);
    const int fd = __real_open(path, flags, mode);
    remember(fd, path);
    return fd;
}

ssize_t __wrap_read(int fd, void* buffer, std::size_t count)
{
    return transfer("read", fd, count, [&](std::size_t n) { return __real_read(fd, buffer, n); });
}

ssize_t __wrap_pread(int fd, void* buffer, std::size_t count, off_t offset)
{
    return transfer("pread", fd, count, [&](std::size_t n) { return __real_pread(fd, buffer, n, offset); });
}

ssize_t __wrap_write(int fd, const void* buffer, std::size_t count)
{
    return transfer("write", fd, count, [&](std::size_t n) { return __real_write(fd, buffer, n); });
}

ssize_t __wrap_pwrite(int fd, const void* buffer, std::size_t count, off_t offset)
{
    return transfer("pwrite", fd, count, [&](std::size_t n) { return __real_pwrite(fd, buffer, n, offset); });
}

// Known by the file it writes to; a copy that fails or copies half goes on
// through memory.
ssize_t __wrap_copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count, unsigned flags)
{
    return transfer("copy_file_range", out, count,
                    [&](std::size_t n) { return __real_copy_file_range(in, inOffset, out, outOffset, n, flags); });
}

int __wrap_fsync(int fd)
{
    return plain(faultOnFd("fsync", fd), [&] { return __real_fsync(fd); });
}

int __wrap_ftruncate(int fd, off_t length)
{
    return plain(faultOnFd("ftruncate", fd), [&] { return __real_ftruncate(fd, length); });
}

int __wrap_fchmod(int fd, mode_t mode)
{
    return plain(faultOnFd("fchmod", fd), [&] { return __real_fchmod(fd, mode); });
}

int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    return plain(faultOnFd("fchown", fd), [&] { return __real_fchown(fd, owner, group); });
}

ssize_t __wrap_flistxattr(int fd, char* list, std::size_t size)
{
    const int fault = faultOnFd("flistxattr", fd);
    return fault != 0 ? failure(fault) : __real_flistxattr(fd, list, size);
}

ssize_t __wrap_fgetxattr(int fd, const char* name, void* value, std::size_t size)
{
    const int fault = faultOnFd("fgetxattr", fd);
    return fault != 0 ? failure(fault) : __real_fgetxattr(fd, name, value, size);
}

int __wrap_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    return plain(faultOnFd("fsetxattr", fd), [&] { return __real_fsetxattr(fd, name, value, size, flags); });
}

int __wrap_rename(const char* from, const char* to)
{
    return plain(faultOn("rename", from), [&] { return __real_rename(from, to); });
}

int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    return plain(faultOn("renameat2", from), [&] { return __real_renameat2(fromDir, from, toDir, to, flags); });
}

// A close that fails has still released the descriptor, as on Linux.
int __wrap_close(int fd)
{
    const int fault = faultOnFd("close", fd);
    injection.paths.erase(fd);
    const int result = __real_close(fd);
    return fault != 0 ? failure(fault) : result;
}
}

// --- The table -------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// What a failure of one call must give. For a load: Done is a whole load,
// Refused "  cannot open file" with nothing changed, Failed "  Error reading
// File" with a document that keeps no name. For a save: Done is "  saved",
// Refused "  cannot save File" and Failed "  Error saving File", both with
// the old bytes and the document unchanged; FailedLate is "  Error saving
// File" once the new bytes are in place but their directory could not be
// flushed; Unreadable "  cannot save File" because bytes of the document
// could not be read, the old bytes and the document unchanged. For a
// settings write the same, without boxes: FALSE and the old file, or FALSE
// and the new one. For a scroll over a referenced file: Done shows the
// bytes, Unreadable the box of a read that failed, and neither changes a
// file.
enum class Outcome { Done, Refused, Failed, FailedLate, Unreadable };

struct Row {
    const char* call;
    const char* file;
    Outcome onError;
    Outcome onShortCount = Outcome::Done;  // reads and writes go on after a short count
    int nth = 0;  // the row is for the nth such call of the operation (from 1); 0: for each
};

enum class Kind { Load, Save, SettingsWrite, Scroll };

// A document that refers to the user's file (a large one, or any with the
// program's bound for whole reads set to nothing), and how it is edited
// before it is saved over that file.
enum class Referenced {
    No,        // the document is another file's, read whole
    Overtype,  // two runs of its bytes typed over: saved by ranges
    Delete,    // its first byte deleted: its bytes move, the file is written whole
};

struct Operation {
    const char* what;
    Kind kind;
    bool fileThere;   // the user's file is there before the operation
    bool secondName;  // ... and has a second name (a hard link)
    std::vector<Row> rows;
    bool journalInCache = false;  // no journal can be made beside the file
    Referenced referenced = Referenced::No;
};

using O = Outcome;

// A replacement by rename of `old`, the same for a document and for the
// settings file (the attributes are copied only when there are any).
std::vector<Row> replacedByRename(const char* old, bool withAttribute)
{
    std::vector<Row> rows = {
        {"open", old, O::Refused},
        // The new file cannot carry the old one: written in place instead.
        {"open", "new file", O::Done},
        {"fchown", "new file", O::Done},
        {"fchmod", "new file", O::Done},
        {"flistxattr", old, O::Done},
        {"flistxattr", "new file", O::Done},
        {"rename", "new file", O::Done},
        // The new bytes are not on disk: the old file stays.
        {"write", "new file", O::Failed},
        {"fsync", "new file", O::Failed},
        {"close", "new file", O::Failed},
        // Journals of the old file, which it has none of.
        {"open", "journal", O::Done},
        {"open", "cache journal", O::Done},
        {"open", "directory", O::FailedLate},
        {"fsync", "directory", O::FailedLate},
        {"close", "directory", O::Done},
        {"close", old, O::Done},
    };
    if (withAttribute) {
        rows.push_back({"fgetxattr", old, O::Done});
        rows.push_back({"fsetxattr", "new file", O::Done});
    }
    return rows;
}

// A save in place after a journal of the old bytes in `journal`, whose
// folder is `folder`.
std::vector<Row> writtenInPlace(const char* journal, const char* folder, Outcome journalRefused)
{
    return {
        {"open", "file", O::Refused},
        {"open", "journal", journalRefused},  // the cache instead
        // No journal on disk: the file is not touched, and the journal goes.
        {"pwrite", journal, O::Failed},
        {"pread", "file", O::Failed},
        {"fsync", journal, O::Failed},
        {"open", folder, O::Failed, O::Done, 1},
        {"fsync", folder, O::Failed, O::Done, 1},
        {"close", folder, O::Done},
        // Writing the file fails: the journal puts the old bytes back.
        {"pwrite", "file", O::Failed},
        {"ftruncate", "file", O::Failed},
        {"fsync", "file", O::Failed},
        // The journal goes once the new bytes are on disk.
        {"open", folder, O::Done, O::Done, 2},
        {"fsync", folder, O::Done, O::Done, 2},
        {"close", journal, O::Done},
        {"close", "file", O::Done},
    };
}

std::vector<Row> without(std::vector<Row> rows, const char* call)
{
    std::erase_if(rows, [&](const Row& row) { return std::strcmp(row.call, call) == 0; });
    return rows;
}

std::vector<Row> operator+(std::vector<Row> rows, const std::vector<Row>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Before a load, the journals of a save of the file that was cut short
// are looked for; there are none.
const std::vector<Row> NO_JOURNALS = {{"open", "journal", O::Done}, {"open", "cache journal", O::Done}};

// The user's file carries an extended attribute where the file system
// holds them, so that copying it is among the calls.
std::vector<Operation> operations(bool withAttribute)
{
    std::vector<Operation> ops = {
    {"load", Kind::Load, true, false,
     NO_JOURNALS + std::vector<Row>{
         {"open", "file", O::Refused},
         {"pread", "file", O::Failed},
         {"close", "file", O::Done},  // everything was read
     }},
    {"save over a file (by rename)", Kind::Save, true, false, replacedByRename("file", withAttribute)},
    {"save over a file with a second name (in place)", Kind::Save, true, true,
     writtenInPlace("journal", "directory", O::Done)},
    {"save in place, the journal in the cache", Kind::Save, true, true,
     std::vector<Row>{{"open", "cache journal", O::Failed}} + writtenInPlace("cache journal", "cache directory", O::Done),
     true},
    {"save to a new file", Kind::Save, false, false,
     {
         {"open", "new file", O::Refused},
         {"write", "new file", O::Failed},
         {"fsync", "new file", O::Failed},
         {"close", "new file", O::Failed},
         {"renameat2", "new file", O::Failed},
         {"open", "directory", O::FailedLate},
         {"fsync", "directory", O::FailedLate},
         {"close", "directory", O::Done},
     }},
    // A settings file that is there but cannot be read (its first open, a
    // read), or is no longer a profile when it is to be written over (the
    // read of its first line), is not written over.
    {"settings write", Kind::SettingsWrite, true, false,
     std::vector<Row>{{"read", "settings", O::Refused}, {"pread", "settings", O::Refused}} +
         replacedByRename("settings", false)},
    // A read of the referenced file that fails while the view moves: the
    // box, and no byte shown that was not read.
    {"scroll over a referenced file", Kind::Scroll, true, false, {{"pread", "file", O::Unreadable}}},
    // Overtypes of a referenced file: a journal of just the typed-over
    // ranges, read back by the document, which keeps those old bytes for its
    // pieces, and then the ranges written in place.
    {"save by ranges in place (referenced)", Kind::Save, true, false,
     without(writtenInPlace("journal", "directory", O::Done), "ftruncate") +
         std::vector<Row>{{"pread", "journal", O::Failed}},
     false, Referenced::Overtype},
    // A byte deleted from a referenced file: the kernel copies the file's
    // bytes into the new file, and a copy it will not make goes through
    // memory.
    {"save rebuilt and renamed (referenced)", Kind::Save, true, false,
     without(replacedByRename("file", withAttribute), "write") +
         std::vector<Row>{{"copy_file_range", "new file", O::Done}},
     false, Referenced::Delete},
    // The same with a second name, in place: the journal holds every byte
    // of the file that moves, and the document, which keeps them, hands
    // them over from there.
    {"save rebuilt in place (referenced)", Kind::Save, true, true,
     writtenInPlace("journal", "directory", O::Done) + std::vector<Row>{{"pread", "journal", O::Failed}},
     false, Referenced::Delete},
    };
    return ops;
}

struct Fault {
    const char* name;
    int errnoValue;
};
const Fault ERRORS[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}};

bool movesBytes(const std::string& call)
{
    return call == "read" || call == "pread" || call == "write" || call == "pwrite" || call == "copy_file_range";
}

Bytes pattern(std::size_t size, BYTE seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 13 + seed);
    return bytes;
}

std::optional<Bytes> bytesAt(const std::string& path)
{
    if (!fs::exists(path))
        return std::nullopt;
    return readFileBytes(path);
}

std::vector<std::string> filesUnder(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory())
            names.push_back(entry.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::Refused: return "refused";
    case Outcome::Failed: return "failed";
    case Outcome::FailedLate: return "failed after the rename";
    case Outcome::Unreadable: return "unreadable";
    }
    return "?";
}

class FileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        target_ = s.path("doc.bin");
        secondName_ = s.path("second name.bin");
        settings_ = s.state().iniPath;
        cache_ = s.path("cache");
        setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
        fs::create_directories(cache_ + "/quarnix");
        fs::permissions(cache_ + "/quarnix", fs::perms::owner_all);
        writeFileAt(s.path("other.bin"), pattern(700, 1));
        writeFileAt(s.path("new.bin"), NEW);
        const HINI profile = PrfOpenProfile(s.state().hab, settings_.c_str());
        ASSERT_TRUE(PrfWriteProfileString(profile, "Quarnix", "FONT", "10.Old"));
        PrfCloseProfile(profile);
        oldSettings_ = readFileBytes(settings_);
        const std::string probe = s.path("probe");
        writeFileAt(probe, {});
        withAttribute_ = setxattr(probe.c_str(), "user.probe", "", 0, 0) == 0;
        fs::remove(probe);
        injection.roleOf = [this](const std::string& path) { return roleOf(path); };
    }
    void TearDown() override
    {
        injection = Injection{};
        unsetenv("XDG_CACHE_HOME");
    }

    std::string roleOf(const std::string& path) const
    {
        const std::string name = fs::path(path).filename().string();
        if (path == target_)
            return "file";
        if (path == settings_)
            return "settings";
        if (path == s.dir())
            return "directory";
        if (path == cache_ + "/quarnix")
            return "cache directory";
        if (name.ends_with(".quarnix-save"))
            return "new file";
        if (name.ends_with(".quarnix-journal"))
            return path.starts_with(cache_ + "/") ? "cache journal" : "journal";
        return {};
    }

    // The user's file as it is before the operation, and as a save leaves it.
    const Bytes& oldOf(const Operation& op) const { return refersToFile(op) ? LARGE : OLD; }
    Bytes newOf(const Operation& op) const
    {
        switch (op.referenced) {
        case Referenced::No:
            return NEW;
        case Referenced::Overtype: {
            Bytes bytes = LARGE;
            std::copy(TYPED.begin(), TYPED.end(), bytes.begin() + TYPED_AT);
            std::copy(TYPED.begin(), TYPED.end(), bytes.begin() + TYPED_AGAIN_AT);
            return bytes;
        }
        case Referenced::Delete:
            return Bytes(LARGE.begin() + 1, LARGE.end());
        }
        return NEW;
    }
    static bool refersToFile(const Operation& op)
    {
        return op.referenced != Referenced::No || op.kind == Kind::Scroll;
    }

    // The document that refers to the user's file, edited as the operation
    // says. Only its first page is read: a scroll meets the rest on disk.
    void referToFile(const Operation& op)
    {
        s.state().wholeReadLimit = 0;
        post(UM_LOADFILE, target_);
        s.state().wholeReadLimit = std::uint64_t{1} << 30;
        if (op.referenced == Referenced::Overtype) {
            overwriteDocumentBytes(TYPED_AT, TYPED);
            overwriteDocumentBytes(TYPED_AGAIN_AT, TYPED);
        } else if (op.referenced == Referenced::Delete) {
            s.state().docBuffer->erase(0, 1);
            s.state().docLength = s.state().docBuffer->length();
        }
    }

    // The files and the document as they are before the operation.
    void prepare(const Operation& op)
    {
        injection.refuseBesideJournal = op.journalInCache;
        fs::remove(target_);
        fs::remove(secondName_);
        if (op.fileThere) {
            writeFileAt(target_, oldOf(op));
            if (withAttribute_) {
                ASSERT_EQ(setxattr(target_.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
            }
        }
        if (op.secondName) {
            ASSERT_EQ(link(target_.c_str(), secondName_.c_str()), 0);
        }
        writeFileAt(settings_, oldSettings_);
        if (refersToFile(op))
            referToFile(op);
        else
            post(UM_LOADFILE, op.kind == Kind::Save ? s.path("new.bin") : s.path("other.bin"));
        s.state().modified = TRUE;
        s.device().clearLog();
        names_ = filesUnder(s.dir());
        if (op.kind != Kind::Scroll)
            before_ = s.documentState();
    }

    BOOL run(const Operation& op)
    {
        injection.calls.clear();
        injection.recording = true;
        BOOL result = TRUE;
        switch (op.kind) {
        case Kind::Load:
            post(UM_LOADFILE, target_);
            break;
        case Kind::Save:
            post(UM_SAVEFILE, target_);
            break;
        case Kind::SettingsWrite: {
            const HINI profile = PrfOpenProfile(s.state().hab, settings_.c_str());
            result = PrfWriteProfileString(profile, "Quarnix", "FONT", "12.New");
            PrfCloseProfile(profile);
            break;
        }
        case Kind::Scroll:
            s.key(VK_END, KC_CTRL);
            break;
        }
        injection.recording = false;
        return result;
    }

    void post(ULONG msg, const std::string& path)
    {
        paths_.push_back(std::make_unique<std::string>(path));
        s.post(msg, MPFROMP(paths_.back()->c_str()));
    }


    // Everything an outcome promises, after a run of `op`.
    void check(const Operation& op, Outcome outcome, BOOL result)
    {
        const bool newBytes = outcome == Outcome::Done || outcome == Outcome::FailedLate;
        const std::optional<Bytes> oldFile = op.fileThere ? std::optional(oldOf(op)) : std::nullopt;
        const Bytes& settingsNow = op.kind == Kind::SettingsWrite && newBytes ? newSettings_ : oldSettings_;
        EXPECT_EQ(readFileBytes(settings_), settingsNow) << "the settings file";
        std::vector<std::string> names = names_;
        if (!op.fileThere && newBytes) {
            names.push_back("doc.bin");
            std::sort(names.begin(), names.end());
        }
        EXPECT_EQ(filesUnder(s.dir()), names) << "a file was left behind, or one went";
        if (op.secondName) {
            EXPECT_EQ(bytesAt(secondName_), bytesAt(target_)) << "the second name";
        }
        if (withAttribute_ && op.fileThere && newBytes) {
            char note[8] = {};
            EXPECT_EQ(getxattr(target_.c_str(), "user.note", note, sizeof note), 4) << "the attribute";
        }

        switch (op.kind) {
        case Kind::Load:
            checkLoad(outcome);
            EXPECT_EQ(bytesAt(target_), OLD);
            break;
        case Kind::Save:
            checkSave(outcome);
            EXPECT_EQ(bytesAt(target_), newBytes ? std::optional(newOf(op)) : oldFile);
            break;
        case Kind::Scroll:
            checkScroll(outcome);
            EXPECT_EQ(bytesAt(target_), LARGE);
            break;
        case Kind::SettingsWrite:
            EXPECT_EQ(result, outcome == Outcome::Done ? TRUE : FALSE);
            EXPECT_EQ(s.boxes(), std::vector<std::string>{});
            EXPECT_EQ(s.documentState(), before_);
            EXPECT_EQ(bytesAt(target_), OLD);
            break;
        }
    }

    void checkLoad(Outcome outcome)
    {
        const ViewState& vs = s.state();
        switch (outcome) {
        case Outcome::Done:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{});
            EXPECT_EQ(s.document(), OLD);
            EXPECT_EQ(std::string(vs.fileName), target_);
            EXPECT_EQ(s.title(), "Quarnix - " + target_);
            break;
        case Outcome::Refused:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  cannot open file|4041"});
            EXPECT_EQ(s.documentState(), before_);
            break;
        case Outcome::Failed:
        case Outcome::FailedLate:
        case Outcome::Unreadable:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  Error reading File|4041"});
            EXPECT_EQ(vs.docLength, OLD.size());
            EXPECT_EQ(std::string(vs.fileName), "");
            EXPECT_EQ(s.title(), "Quarnix - No Name");
            break;
        }
        EXPECT_EQ(vs.modified, outcome == Outcome::Refused ? TRUE : FALSE);
        EXPECT_EQ(vs.busy, FALSE);
    }

    void checkSave(Outcome outcome)
    {
        switch (outcome) {
        case Outcome::Done:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  saved  " + target_ + "|4030"});
            EXPECT_EQ(std::string(s.state().fileName), target_);
            EXPECT_EQ(s.title(), "Quarnix - " + target_);
            EXPECT_EQ(s.state().modified, FALSE);
            return;
        case Outcome::Refused:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  cannot save File|4041"});
            break;
        case Outcome::Failed:
        case Outcome::FailedLate:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  Error saving File|4041"});
            break;
        case Outcome::Unreadable:
            EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  cannot save File: a part of the "
                                                          "document cannot be read from the disk|4041"});
            break;
        }
        EXPECT_EQ(s.documentState(), before_);
    }

    // A read of the file that fails shows in a box at once; the bytes that
    // could not be read are not shown as any value (the next read of them
    // may work, and show them).
    void checkScroll(Outcome outcome)
    {
        const std::vector<std::string> shown = s.boxes();
        std::size_t unreadableRows = 0;
        for (const std::string& row : s.screen())
            unreadableRows += row.find("?? ??") != std::string::npos;
        if (outcome == Outcome::Done) {
            EXPECT_EQ(shown, std::vector<std::string>{});
            EXPECT_EQ(unreadableRows, 0u);
            return;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].starts_with("box Quarnix|  Error reading File at offset ")) << shown[0];
        EXPECT_GT(unreadableRows, 0u);
    }

    // The run without faults: its calls, and the new settings file.
    std::vector<Call> traceOf(const Operation& op)
    {
        prepare(op);
        const BOOL result = run(op);
        if (op.kind == Kind::SettingsWrite)
            newSettings_ = readFileBytes(settings_);
        check(op, Outcome::Done, result);
        return injection.calls;
    }

    // After a run of `op` killed part way: what it left, the next open and
    // the next save. True when the next open offered the old bytes back.
    bool checkAfterKill(const Operation& op)
    {
        if (op.kind == Kind::SettingsWrite) {
            const Bytes left = readFileBytes(settings_);
            EXPECT_TRUE(left == oldSettings_ || left == newSettings_) << "the settings file is part old, part new";
            EXPECT_TRUE(run(op)) << "the next settings write";
            EXPECT_EQ(readFileBytes(settings_), newSettings_);
            EXPECT_EQ(filesUnder(s.dir()), names_) << "the next write left a file of the one killed";
            return false;
        }
        const std::optional<Bytes> left = bytesAt(target_);
        s.device().clearLog();
        s.device().queueBoxAnswer(MBID_YES);
        post(UM_LOADFILE, target_);
        const std::vector<std::string> shown = s.boxes();
        const bool offered = !shown.empty() && shown[0].find("was cut short") != std::string::npos;
        if (offered) {
            EXPECT_EQ(shown[0], "box Quarnix|  A save of " + target_ +
                                    " was cut short.\\n  Put back the bytes the file had before it?|4114");
            EXPECT_EQ(bytesAt(target_), oldOf(op)) << "Yes did not bring the old bytes back";
            EXPECT_EQ(s.document(), oldOf(op));
        } else {
            // Without a word of a save cut short, the file is whole: old or new.
            EXPECT_TRUE(left == newOf(op) || left == (op.fileThere ? std::optional(oldOf(op)) : std::nullopt))
                << "the file is part old, part new";
            EXPECT_EQ(bytesAt(target_), left);
        }
        if (op.secondName) {
            EXPECT_EQ(bytesAt(secondName_), bytesAt(target_)) << "the second name";
        }
        s.device().clearLog();
        post(UM_SAVEFILE, target_);
        EXPECT_EQ(s.boxes(), std::vector<std::string>{"box Quarnix|  saved  " + target_ + "|4030"});
        std::vector<std::string> names = names_;
        if (!op.fileThere) {
            names.push_back("doc.bin");
            std::sort(names.begin(), names.end());
        }
        EXPECT_EQ(filesUnder(s.dir()), names) << "the next save left a file of the one killed";
        if (withAttribute_ && op.fileThere) {
            char note[8] = {};
            EXPECT_EQ(getxattr(target_.c_str(), "user.note", note, sizeof note), 4) << "the attribute";
        }
        return offered;
    }

    // Shorter than the old bytes, so that a file written over in place is
    // part new, part old until its new length is set.
    const Bytes OLD = pattern(3000, 7);
    const Bytes NEW = pattern(2000, 99);
    // A file of more than one block of the referenced file's cache, so that
    // its end is read from the disk when it is first shown.
    const Bytes LARGE = pattern(100000, 5);
    const Bytes TYPED = {0xAA, 0xBB, 0xCC};
    static constexpr std::size_t TYPED_AT = 10;
    static constexpr std::size_t TYPED_AGAIN_AT = 70000;
    ProgramSession s;
    std::string target_, secondName_, settings_, cache_;
    bool withAttribute_ = false;
    Bytes oldSettings_, newSettings_;
    std::vector<std::string> names_;
    ProgramSession::DocumentState before_;
    std::vector<std::unique_ptr<std::string>> paths_;
};

// The row of the table for call `i` of `trace`: the first for its name
// and file, and for its place among the calls of that name and file.
const Row* rowFor(const Operation& op, const std::vector<Call>& trace, std::size_t i)
{
    const Call& call = trace[i];
    const int nth = static_cast<int>(std::count(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(i) + 1, call));
    const auto row = std::find_if(op.rows.begin(), op.rows.end(), [&](const Row& r) {
        return call.name == r.call && call.file == r.file && (r.nth == 0 || r.nth == nth);
    });
    return row == op.rows.end() ? nullptr : &*row;
}

TEST_F(FileFaults, EveryCallFailingInTurnKeepsTheFilesAndGivesItsBox)
{
    std::size_t runs = 0;
    std::size_t calls = 0;
    const std::vector<Operation> ops = operations(withAttribute_);
    for (const Operation& op : ops) {
        SCOPED_TRACE(op.what);
        const std::vector<Call> trace = traceOf(op);
        calls += trace.size();

        std::vector<bool> rowUsed(op.rows.size(), false);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const Call& call = trace[i];
            const Row* row = rowFor(op, trace, i);
            if (row == nullptr) {
                ADD_FAILURE() << "no row for " << call.name << " on the " << call.file;
                continue;
            }
            rowUsed[static_cast<std::size_t>(row - op.rows.data())] = true;
            std::vector<Fault> faults(std::begin(ERRORS), std::end(ERRORS));
            if (movesBytes(call.name))
                faults.push_back({"a short count", SHORT_COUNT});
            for (const Fault& fault : faults) {
                const Outcome outcome = fault.errnoValue == SHORT_COUNT ? row->onShortCount : row->onError;
                SCOPED_TRACE(testing::Message() << "call " << i << ": " << call.name << " on the " << call.file
                                                << " fails with " << fault.name << ", so "
                                                << outcomeName(outcome));
                prepare(op);
                injection.failAt = i;
                injection.failWith = fault.errnoValue;
                const BOOL faulted = run(op);
                injection.failAt = SIZE_MAX;
                ASSERT_GT(injection.calls.size(), i);
                ASSERT_EQ(injection.calls[i], call) << "the calls before the fault changed";
                check(op, outcome, faulted);
                ++runs;
            }
        }
        for (std::size_t r = 0; r < op.rows.size(); ++r)
            EXPECT_TRUE(rowUsed[r]) << "the row for " << op.rows[r].call << " on the " << op.rows[r].file
                                    << " matches no call";
    }
    std::cout << "fault table: " << ops.size() << " operations, " << calls << " calls, " << runs
              << " runs with one call failing\n";
}

// A save killed before any of its calls leaves the old file, the new one,
// or a journal that the next open offers and that brings the old bytes
// back; and the next save leaves nothing behind of the one killed.
TEST_F(FileFaults, ASaveKilledAtAnyCallLeavesAWayBack)
{
    std::size_t kills = 0;
    std::size_t offered = 0;
    for (const Operation& op : operations(withAttribute_)) {
        if (op.kind == Kind::Load || op.kind == Kind::Scroll)
            continue;
        SCOPED_TRACE(op.what);
        const std::vector<Call> trace = traceOf(op);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "killed before call " << i << ": " << trace[i].name << " on the "
                                            << trace[i].file);
            prepare(op);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                injection.killAt = i;
                run(op);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ran to its end";
            offered += checkAfterKill(op);
            ++kills;
        }
    }
    std::cout << "kills: " << kills << " saves killed, " << offered << " of them offered back at the next open\n";
}

}  // namespace
