// Every file-system call of a load, a save and a settings write, made to
// fail in turn.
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
// The calls are wrapped at link time (file_faults_test.cmake); they pass
// straight through unless a run is recording.
#include "core/view_state.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
} injection;

// Records a call on `path`; true when it is the call that is to fail.
bool failsOn(const char* name, const std::string& path)
{
    if (!injection.recording)
        return false;
    std::string role = injection.roleOf(path);
    if (role.empty())
        return false;
    injection.calls.push_back({name, std::move(role)});
    return injection.calls.size() - 1 == injection.failAt;
}

bool failsOnFd(const char* name, int fd)
{
    const auto it = injection.paths.find(fd);
    return it != injection.paths.end() && failsOn(name, it->second);
}

int failure()
{
    errno = injection.failWith;
    return -1;
}

void remember(int fd, const std::string& path)
{
    if (fd >= 0 && injection.recording)
        injection.paths[fd] = path;
}

// A read or write: failed outright, or made to move half the bytes.
template <typename Real>
ssize_t transfer(const char* name, int fd, std::size_t count, Real real)
{
    if (!failsOnFd(name, fd))
        return real(count);
    if (injection.failWith != SHORT_COUNT)
        return failure();
    return real(count > 1 ? count / 2 : count);
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_mkostemp(char* pattern, int flags);
ssize_t __real_read(int fd, void* buffer, std::size_t count);
ssize_t __real_pread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buffer, std::size_t count);
ssize_t __real_pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
int __real_fsync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t owner, gid_t group);
ssize_t __real_flistxattr(int fd, char* list, std::size_t size);
ssize_t __real_fgetxattr(int fd, const char* name, void* value, std::size_t size);
int __real_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
int __real_rename(const char* from, const char* to);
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
    if (failsOn("open", path))
        return failure();
    const int fd = __real_open(path, flags, mode);
    remember(fd, path);
    return fd;
}

int __wrap_mkostemp(char* pattern, int flags)
{
    if (failsOn("mkostemp", pattern))
        return failure();
    const int fd = __real_mkostemp(pattern, flags);
    remember(fd, pattern);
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

int __wrap_fsync(int fd)
{
    return failsOnFd("fsync", fd) ? failure() : __real_fsync(fd);
}

int __wrap_ftruncate(int fd, off_t length)
{
    return failsOnFd("ftruncate", fd) ? failure() : __real_ftruncate(fd, length);
}

int __wrap_fchmod(int fd, mode_t mode)
{
    return failsOnFd("fchmod", fd) ? failure() : __real_fchmod(fd, mode);
}

int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    return failsOnFd("fchown", fd) ? failure() : __real_fchown(fd, owner, group);
}

ssize_t __wrap_flistxattr(int fd, char* list, std::size_t size)
{
    return failsOnFd("flistxattr", fd) ? failure() : __real_flistxattr(fd, list, size);
}

ssize_t __wrap_fgetxattr(int fd, const char* name, void* value, std::size_t size)
{
    return failsOnFd("fgetxattr", fd) ? failure() : __real_fgetxattr(fd, name, value, size);
}

int __wrap_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    return failsOnFd("fsetxattr", fd) ? failure() : __real_fsetxattr(fd, name, value, size, flags);
}

int __wrap_rename(const char* from, const char* to)
{
    return failsOn("rename", from) ? failure() : __real_rename(from, to);
}

// A close that fails has still released the descriptor, as on Linux.
int __wrap_close(int fd)
{
    const bool fails = failsOnFd("close", fd);
    injection.paths.erase(fd);
    const int result = __real_close(fd);
    return fails ? failure() : result;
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
// flushed. For a settings write the same, without boxes: FALSE and the old
// file, or FALSE and the new one.
enum class Outcome { Done, Refused, Failed, FailedLate };

struct Row {
    const char* call;
    const char* file;
    Outcome onError;
    Outcome onShortCount = Outcome::Done;  // reads and writes go on after a short count
};

enum class Kind { Load, Save, SettingsWrite };

struct Operation {
    const char* what;
    Kind kind;
    bool fileThere;   // the user's file is there before the operation
    bool secondName;  // ... and has a second name (a hard link)
    std::vector<Row> rows;
};

using O = Outcome;

// A replacement by rename of `old`, the same for a document and for the
// settings file (the attributes are copied only when there are any).
std::vector<Row> replacedByRename(const char* old, bool withAttribute)
{
    std::vector<Row> rows = {
        {"open", old, O::Refused},
        // The new file cannot carry the old one: written in place instead.
        {"mkostemp", "new file", O::Done},
        {"fchown", "new file", O::Done},
        {"fchmod", "new file", O::Done},
        {"flistxattr", old, O::Done},
        {"flistxattr", "new file", O::Done},
        {"rename", "new file", O::Done},
        // The new bytes are not on disk: the old file stays.
        {"write", "new file", O::Failed},
        {"fsync", "new file", O::Failed},
        {"close", "new file", O::Failed},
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

std::vector<Row> operator+(std::vector<Row> rows, const std::vector<Row>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The user's file carries an extended attribute where the file system
// holds them, so that copying it is among the calls.
std::vector<Operation> operations(bool withAttribute)
{
    return {
    {"load", Kind::Load, true, false,
     {
         {"open", "file", O::Refused},
         {"pread", "file", O::Failed},
         {"close", "file", O::Done},  // everything was read
     }},
    {"save over a file (by rename)", Kind::Save, true, false, replacedByRename("file", withAttribute)},
    {"save over a file with a second name (in place)", Kind::Save, true, true,
     {
         {"open", "file", O::Refused},
         {"mkostemp", "copy", O::Done},  // the copy goes to the cache directory
         // No copy of the old bytes on disk: the file is not touched.
         {"pread", "file", O::Failed},
         {"pwrite", "copy", O::Failed},
         {"fsync", "copy", O::Failed},
         {"open", "directory", O::Failed},
         {"fsync", "directory", O::Failed},
         {"close", "directory", O::Done},
         // Writing the file fails: the copy is put back.
         {"pwrite", "file", O::Failed},
         {"ftruncate", "file", O::Failed},
         {"fsync", "file", O::Failed},
         {"close", "copy", O::Done},
         {"close", "file", O::Done},
     }},
    {"save to a new file", Kind::Save, false, false,
     {
         {"open", "file", O::Refused},
         {"write", "file", O::Failed},
         {"fsync", "file", O::Failed},
         {"close", "file", O::Failed},
         {"open", "directory", O::FailedLate},
         {"fsync", "directory", O::FailedLate},
         {"close", "directory", O::Done},
     }},
    // A settings file that is there but cannot be read (its first open, a
    // read) is not written over.
    {"settings write", Kind::SettingsWrite, true, false,
     std::vector<Row>{{"read", "settings", O::Refused}} + replacedByRename("settings", false)},
    };
}

struct Fault {
    const char* name;
    int errnoValue;
};
const Fault ERRORS[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}};

bool movesBytes(const std::string& call)
{
    return call == "read" || call == "pread" || call == "write" || call == "pwrite";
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
        if (name.starts_with(".quarnix-save-"))
            return "new file";
        if (name.starts_with(".quarnix-backup-") || path.starts_with(cache_ + "/quarnix/"))
            return "copy";
        return {};
    }

    // The files and the document as they are before the operation.
    void prepare(const Operation& op)
    {
        fs::remove(target_);
        fs::remove(secondName_);
        if (op.fileThere) {
            writeFileAt(target_, OLD);
            if (withAttribute_) {
                ASSERT_EQ(setxattr(target_.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
            }
        }
        if (op.secondName) {
            ASSERT_EQ(link(target_.c_str(), secondName_.c_str()), 0);
        }
        writeFileAt(settings_, oldSettings_);
        post(UM_LOADFILE, op.kind == Kind::Save ? s.path("new.bin") : s.path("other.bin"));
        s.state().modified = TRUE;
        s.device().clearLog();
        names_ = filesUnder(s.dir());
        before_ = s.documentState();
    }

    BOOL run(const Operation& op)
    {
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
        const std::optional<Bytes> oldFile = op.fileThere ? std::optional(OLD) : std::nullopt;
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
            EXPECT_EQ(bytesAt(target_), newBytes ? std::optional(NEW) : oldFile);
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
        }
        EXPECT_EQ(s.documentState(), before_);
    }

    const Bytes OLD = pattern(3000, 7);
    const Bytes NEW = pattern(5000, 99);
    ProgramSession s;
    std::string target_, secondName_, settings_, cache_;
    bool withAttribute_ = false;
    Bytes oldSettings_, newSettings_;
    std::vector<std::string> names_;
    ProgramSession::DocumentState before_;
    std::vector<std::unique_ptr<std::string>> paths_;
};

TEST_F(FileFaults, EveryCallFailingInTurnKeepsTheFilesAndGivesItsBox)
{
    std::size_t runs = 0;
    std::size_t calls = 0;
    const std::vector<Operation> ops = operations(withAttribute_);
    for (const Operation& op : ops) {
        SCOPED_TRACE(op.what);
        // The run without faults gives the calls, and the new settings file.
        prepare(op);
        injection.calls.clear();
        injection.paths.clear();
        const BOOL result = run(op);
        const std::vector<Call> trace = injection.calls;
        if (op.kind == Kind::SettingsWrite)
            newSettings_ = readFileBytes(settings_);
        check(op, Outcome::Done, result);
        calls += trace.size();

        std::vector<bool> rowUsed(op.rows.size(), false);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const Call& call = trace[i];
            const auto row = std::find_if(op.rows.begin(), op.rows.end(), [&](const Row& r) {
                return call.name == r.call && call.file == r.file;
            });
            if (row == op.rows.end()) {
                ADD_FAILURE() << "no row for " << call.name << " on the " << call.file;
                continue;
            }
            rowUsed[static_cast<std::size_t>(row - op.rows.begin())] = true;
            std::vector<Fault> faults(std::begin(ERRORS), std::end(ERRORS));
            if (movesBytes(call.name))
                faults.push_back({"a short count", SHORT_COUNT});
            for (const Fault& fault : faults) {
                const Outcome outcome = fault.errnoValue == SHORT_COUNT ? row->onShortCount : row->onError;
                SCOPED_TRACE(testing::Message() << "call " << i << ": " << call.name << " on the " << call.file
                                                << " fails with " << fault.name << ", so "
                                                << outcomeName(outcome));
                prepare(op);
                injection.calls.clear();
                injection.paths.clear();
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

}  // namespace
