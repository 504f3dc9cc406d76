// Saving a file without losing what the file was.
//
// A file is more than its bytes: it has a mode, an owner and a group, maybe
// other names (hard links), extended attributes and ACLs. Writing a new file
// beside it and renaming that over it is the safest way to change the bytes,
// since the old file stays whole until the rename; but the new file is
// another inode: it has only what is copied to it, and the other names go on
// naming the old one. So the rename is used only when the new file has been
// given everything the old one had. Otherwise the bytes are written into the
// file itself, after a journal of the old bytes is on disk (save_journal.h):
// the journal puts them back if the writing fails, and if the save is cut
// short, the next open of the file offers to. Contents that differ from the
// file in a few ranges only (a large document overtyped here and there) are
// written in place, those ranges alone, with a journal of just them.
//
// The new contents come a stretch at a time (SaveContents): bytes in memory,
// which are written, or ranges of open files, which the kernel copies
// (copy_file_range, which shares the blocks where the file system can). A
// save runs as a FileSaveJob, a slice of some milliseconds at each step, so
// that a save of gigabytes leaves the message loop room between the slices.
//
// Index:
//   1. whole writes, flushes, names beside the target
//   2. copying the contents: memory and files
//   3. the job's state, and deciding the way
//   4. a new file: where there was none, or to be renamed over the old one
//   5. writing in place, after a journal of the old bytes
//   6. the job's calls, saveFile, and the journals' calls
#include "layer/file_save.h"

#include "layer/save_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

namespace pm::layer {

// ---------------------------------------------------------------------------
// 1. Whole writes, flushes, names beside the target
// ---------------------------------------------------------------------------

namespace {

// Writes `length` bytes through `writeFrom`, which writes from the byte at
// the offset given and answers as write(2) does: a short write goes on from
// where it stopped, an interrupted one is tried again.
template <typename WriteFrom>
bool writeEvery(std::size_t length, WriteFrom writeFrom)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = writeFrom(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const BYTE* bytes, std::size_t length)
{
    return writeEvery(length, [&](std::size_t done) { return write(fd, bytes + done, length - done); });
}

// A file a save cut short left at `path` goes: only a regular file of the
// user's own that no running save holds locked. True when nothing is there
// any more.
bool removeStaleFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info {};
    const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                       flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = stale && unlink(path.c_str()) == 0;
    close(fd);
    return removed;
}

}  // namespace

bool writeAllAt(int fd, const void* bytes, std::size_t length, off_t offset)
{
    const auto* from = static_cast<const BYTE*>(bytes);
    return writeEvery(length, [&](std::size_t done) {
        return pwrite(fd, from + done, length - done, offset + static_cast<off_t>(done));
    });
}

// A new or renamed name is on disk only once its directory is.
bool syncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string besideName(const std::string& path, const std::string& suffix)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string hidden = "." + name + suffix;
    if (hidden.size() <= NAME_MAX)
        return hidden;
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08lx", crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                                                     static_cast<uInt>(name.size())));
    const std::size_t kept = NAME_MAX - 1 - std::strlen(hash) - suffix.size();
    return "." + name.substr(0, kept) + hash + suffix;
}

int createSaveFile(const std::string& path, mode_t mode)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        if (attempt > 0 || !removeStaleFile(path)) {
            errno = EEXIST;
            return -1;
        }
    }
    return -1;
}

std::string saveTarget(const std::string& path)
{
    struct stat info {};
    if (path.empty()) {
        errno = ENOENT;
        return {};
    }
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string target = resolved;
    std::free(resolved);
    return target;
}

namespace {

// What a failure to reach the file means for the user: a path or a name
// in it longer than the system takes is worth saying so.
FileSave cannotReach() { return errno == ENAMETOOLONG ? FileSave::PathTooLong : FileSave::CannotOpen; }

FileVersion versionOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// ---------------------------------------------------------------------------
// 2. Copying the contents
// ---------------------------------------------------------------------------

// Bytes in memory as contents: the profiles' files.
class MemoryContents : public SaveContents {
public:
    MemoryContents(const BYTE* bytes, std::size_t length) : bytes_(bytes), length_(length) {}
    std::uint64_t length() const override { return length_; }
    SaveRead spans(std::uint64_t from, std::uint64_t to, const std::function<bool(const SaveSpan&)>& take) override
    {
        to = std::min<std::uint64_t>(to, length_);
        if (from < to)
            take({from, to - from, bytes_ + from, -1, 0});
        return SaveRead::Ok;
    }
    SaveRead verify() override { return SaveRead::Ok; }
    bool changedRanges(const FileVersion&, std::vector<FileRange>&) override { return false; }
    bool overwriting(const FileVersion&, int, const OverwrittenSpan*, std::size_t) override { return true; }

private:
    const BYTE* bytes_;
    std::size_t length_;
};

enum class Copy { Ok, ReadFailed, WriteFailed };

// Copies a file range through memory, where the kernel will not copy it:
// a read that fails is told apart from a write that fails.
Copy copyThrough(std::vector<BYTE>& buffer, int from, std::uint64_t fromOffset, std::uint64_t length, int to,
                 std::optional<std::uint64_t> toOffset)
{
    for (std::uint64_t done = 0; done < length;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        const ssize_t n = pread(from, buffer.data(), count, static_cast<off_t>(fromOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Copy::ReadFailed;
        const auto got = static_cast<std::size_t>(n);
        const bool written = toOffset ? writeAllAt(to, buffer.data(), got, static_cast<off_t>(*toOffset + done))
                                      : writeAll(to, buffer.data(), got);
        if (!written)
            return Copy::WriteFailed;
        done += got;
    }
    return Copy::Ok;
}

// Copies `length` bytes of `from` at `fromOffset` to `to`, at `toOffset` or
// at its file offset: the kernel copies them (sharing the blocks where the
// file system can), and what it will not copy goes through memory, which
// also says whether it was the read or the write that failed.
Copy copyFileRange(std::vector<BYTE>& buffer, int from, std::uint64_t fromOffset, std::uint64_t length, int to,
                   std::optional<std::uint64_t> toOffset)
{
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset.value_or(0));
    std::uint64_t done = 0;
    while (done < length) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, std::uint64_t{1} << 30));
        const ssize_t n = copy_file_range(from, &in, to, toOffset ? &out : nullptr, ask, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    if (done == length)
        return Copy::Ok;
    return copyThrough(buffer, from, fromOffset + done, length - done, to,
                       toOffset ? std::optional(*toOffset + done) : std::nullopt);
}

// Writes one span of the contents to `to`, at `toOffset` or at its file
// offset.
Copy writeSpan(std::vector<BYTE>& buffer, const SaveSpan& span, int to, std::optional<std::uint64_t> toOffset)
{
    if (span.bytes == nullptr)
        return copyFileRange(buffer, span.fd, span.fdOffset, span.length, to, toOffset);
    const auto length = static_cast<std::size_t>(span.length);
    const bool written = toOffset ? writeAllAt(to, span.bytes, length, static_cast<off_t>(*toOffset))
                                  : writeAll(to, span.bytes, length);
    return written ? Copy::Ok : Copy::WriteFailed;
}

FileSave readFailure(SaveRead read) { return read == SaveRead::Changed ? FileSave::Changed : FileSave::ReadFailed; }

// Spans in memory smaller than the stage are gathered there and written in
// one call, so that a document of many small pieces (a typed byte here and
// there) is written in as few calls as one of a single piece. `at` is where
// the gathered bytes go, or nothing for the file's own offset.
struct Stage {
    std::vector<BYTE> bytes;
    std::size_t used = 0;
    std::optional<std::uint64_t> at;

    bool flush(int fd)
    {
        const bool written = used == 0 || (at ? writeAllAt(fd, bytes.data(), used, static_cast<off_t>(*at))
                                              : writeAll(fd, bytes.data(), used));
        used = 0;
        return written;
    }
    // Writes `span` to `fd` (at its offset when `positional`), or gathers it.
    Copy take(std::vector<BYTE>& buffer, const SaveSpan& span, int fd, bool positional)
    {
        const bool follows = !positional || (at && *at + used == span.at);
        if (span.bytes != nullptr && span.length < bytes.size()) {
            if ((used > 0 && !follows) || used + span.length > bytes.size())
                if (!flush(fd))
                    return Copy::WriteFailed;
            if (used == 0)
                at = positional ? std::optional(span.at) : std::nullopt;
            std::memcpy(bytes.data() + used, span.bytes, static_cast<std::size_t>(span.length));
            used += static_cast<std::size_t>(span.length);
            return Copy::Ok;
        }
        if (!flush(fd))
            return Copy::WriteFailed;
        return writeSpan(buffer, span, fd, positional ? std::optional(span.at) : std::nullopt);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// 3. The job's state, and deciding the way
// ---------------------------------------------------------------------------

// A slice of a save: about this long, in copies of at most STEP_BYTES each,
// so that the loop runs often enough to paint and to take a Cancel.
constexpr auto STEP_TIME = std::chrono::milliseconds(25);
constexpr std::uint64_t STEP_BYTES = std::uint64_t{64} << 20;
constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;

}  // namespace pm::layer

struct FileSaveJob::Work {
    enum class Phase { Start, WriteNew, Journal, WriteInPlace, Over };

    Work(std::string p, SaveContents& c, pm::layer::SaveRules r) : path(std::move(p)), contents(c), rules(std::move(r)) {}
    ~Work()
    {
        if (newFd >= 0)
            close(newFd);
        journal.reset();
        if (fd >= 0)
            close(fd);
    }

    std::string path;
    SaveContents& contents;
    pm::layer::SaveRules rules;

    Phase phase = Phase::Start;
    Way way = Way::Undecided;
    std::atomic<bool> cancelled{false};  // set by whichever thread cancels
    std::string target;
    std::string temporary;
    int fd = -1;     // the file there, open for reading and writing
    int newFd = -1;  // the new file beside it
    struct stat old {};
    std::optional<pm::layer::SaveJournal> journal;
    // In place: the ranges the journal keeps, and those written, in order;
    // the whole save writes every byte of the contents but the file's own
    // bytes already where they belong.
    std::vector<pm::layer::ByteRange> journalled;
    std::vector<pm::layer::ByteRange> toWrite;
    std::size_t nextRange = 0;
    std::uint64_t cursor = 0;     // the next byte to write, of toWrite[nextRange] or of a new file
    std::uint64_t writtenTo = 0;  // in place: the file's bytes below this may be new
    std::vector<BYTE> buffer;  // for copies through memory
    pm::layer::Stage stage;
    std::uint64_t done = 0;
    std::uint64_t toDo = 0;
    FileVersion saved{};
    FileSave result = FileSave::Running;
};

namespace pm::layer {

using Work = FileSaveJob::Work;

namespace {

using Clock = std::chrono::steady_clock;

// A new file is written beside the target and takes its place once it is
// whole; with nothing there, it is the file itself.
FileSave beginNewFile(Work& w, FileSaveJob::Way way)
{
    w.way = way;
    w.temporary = directoryOf(w.target) + "/" + besideName(w.target, ".quarnix-save");
    w.newFd = createSaveFile(w.temporary, way == FileSaveJob::Way::Created ? 0666 : 0600);
    if (w.newFd < 0)
        return FileSave::Failed;
    w.phase = Work::Phase::WriteNew;
    w.cursor = 0;
    w.done = 0;
    w.toDo = w.contents.length();
    return FileSave::Running;
}

FileSave beginInPlace(Work& w);

void dropNewFile(Work& w)
{
    if (w.newFd >= 0)
        close(w.newFd);
    w.newFd = -1;
    unlink(w.temporary.c_str());
}

// Replacing by rename: only a file of one name whose owner and group the
// new file can be given. Otherwise the file is written in place.
FileSave beginRename(Work& w)
{
    if (w.old.st_nlink != 1 || beginNewFile(w, FileSaveJob::Way::Renamed) != FileSave::Running)
        return beginInPlace(w);
    // A change of owner clears the set-ID bits, so it comes first of all.
    if (fchown(w.newFd, w.old.st_uid, w.old.st_gid) != 0) {
        dropNewFile(w);
        return beginInPlace(w);
    }
    return FileSave::Running;
}

// The first step: what is there, and which way the save goes.
FileSave decide(Work& w)
{
    w.target = w.rules.throughLinks ? saveTarget(w.path) : w.path;
    if (w.target.empty())
        return cannotReach();
    struct stat found {};
    if ((w.rules.throughLinks ? stat(w.target.c_str(), &found) : lstat(w.target.c_str(), &found)) != 0) {
        if (errno != ENOENT)
            return cannotReach();
        const FileSave created = beginNewFile(w, FileSaveJob::Way::Created);
        return created == FileSave::Running ? created : cannotReach();
    }
    if (!S_ISREG(found.st_mode))
        return FileSave::CannotOpen;
    // A file is saved only when it may be written, whoever saves it:
    // opening it for writing is the test. Without blocking and without
    // becoming a terminal, should the name have been given to one since.
    const int noLinks = w.rules.throughLinks ? 0 : O_NOFOLLOW;
    w.fd = open(w.target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | noLinks);
    if (w.fd < 0)
        return cannotReach();
    if (fstat(w.fd, &w.old) != 0 || !S_ISREG(w.old.st_mode))
        return FileSave::CannotOpen;
    // Opening it for writing worked, but its mode lets nobody write it:
    // only privileges let this process, and a save over it is asked first.
    if ((w.old.st_mode & 0222) == 0 && !w.rules.overReadOnly)
        return FileSave::ReadOnly;
    if (w.rules.mayReplace && !w.rules.mayReplace(w.fd))
        return FileSave::CannotOpen;
    std::vector<FileRange> changed;
    if (static_cast<std::uint64_t>(w.old.st_size) == w.contents.length() &&
        w.contents.changedRanges(versionOf(w.old), changed)) {
        w.way = FileSaveJob::Way::InPlaceRanges;
        for (const FileRange& range : changed)
            w.toWrite.push_back({range.offset, range.length});
        w.journalled = w.toWrite;
        return beginInPlace(w);
    }
    return beginRename(w);
}

// ---------------------------------------------------------------------------
// 4. A new file
// ---------------------------------------------------------------------------

// Puts the new file `from` at `to` unless something has come there since:
// what came is not ours to replace. A file system that cannot rename so
// gets a second name for the file instead, and the first one goes.
bool moveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

// The names of the file's extended attributes (ACLs among them), sorted;
// none on a file system that has no such attributes.
std::optional<std::vector<std::string>> attributeNames(int fd)
{
    std::vector<std::string> names;
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? std::optional(names) : std::nullopt;
    if (size == 0)
        return names;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got < 0)
        return std::nullopt;
    list.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < list.size(); at = list.find('\0', at) + 1)
        names.emplace_back(list.c_str() + at);
    std::sort(names.begin(), names.end());
    return names;
}

// Gives `to` the extended attributes of `from`, and makes sure it has no
// others (such as an ACL it inherited from the directory).
bool copyAttributes(int from, int to)
{
    const std::optional<std::vector<std::string>> names = attributeNames(from);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 || fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return attributeNames(to) == names;
}

// Whether the new file `to`, already given the old file's owner and group
// and its bytes, could be given the rest of what the old file `from` is.
// This comes after the bytes: a write by a process without privileges
// clears the set-user-ID and set-group-ID bits, and with them any file
// capability. The attributes come after the mode, since an ACL sets the
// group bits.
bool carryOver(int from, const struct stat& old, int to)
{
    if (fchmod(to, old.st_mode & 07777) != 0 || !copyAttributes(from, to))
        return false;
    struct stat now {};
    return fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

// The new file is whole: it takes the name, flushed first. Nothing can be
// lost where there was no file: it gets the usual permissions, and a
// failure leaves nothing under the name. A new file that cannot take the
// old one's place (attributes it cannot be given, a rename refused) gives
// way to a save in place.
FileSave finishNewFile(Work& w)
{
    if (const SaveRead read = w.contents.verify(); read != SaveRead::Ok) {
        dropNewFile(w);
        return readFailure(read);
    }
    const bool renaming = w.way == FileSaveJob::Way::Renamed;
    if (renaming && !carryOver(w.fd, w.old, w.newFd)) {
        dropNewFile(w);
        return beginInPlace(w);
    }
    struct stat made {};
    bool written = fsync(w.newFd) == 0 && fstat(w.newFd, &made) == 0;
    written = close(w.newFd) == 0 && written;
    w.newFd = -1;
    if (!written) {
        unlink(w.temporary.c_str());
        return FileSave::Failed;
    }
    w.saved = versionOf(made);
    const std::string directory = directoryOf(w.target);
    if (renaming) {
        if (rename(w.temporary.c_str(), w.target.c_str()) != 0) {
            unlink(w.temporary.c_str());
            return beginInPlace(w);
        }
        // The old file is gone, and with it what any journal of it was about.
        removeJournalsOf(w.target, w.old);
    } else if (!moveWithoutReplacing(w.temporary, w.target)) {
        const FileSave refused = errno == EEXIST ? FileSave::CannotOpen : FileSave::Failed;
        unlink(w.temporary.c_str());
        return refused;
    }
    w.phase = Work::Phase::Over;
    return syncDirectory(directory) ? FileSave::Saved : FileSave::Failed;
}

// The disk starts writing each copy as soon as it is made, and the one
// before must have reached it before the next goes on: the new file's
// dirty pages stay a few copies, the disk writes while the next copy is
// made, and the flush at the end has little left to do. Only a help: the
// flush says whether the bytes are on disk.
void writeBack(int fd, std::uint64_t from, std::uint64_t to)
{
    sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
    if (from >= STEP_BYTES)
        sync_file_range(fd, static_cast<off_t>(from - STEP_BYTES), static_cast<off_t>(STEP_BYTES),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

// The contents from `cursor` on, front to back, for a slice.
FileSave stepNewFile(Work& w, Clock::time_point until)
{
    const std::uint64_t length = w.contents.length();
    while (w.cursor < length) {
        Copy copied = Copy::Ok;
        const std::uint64_t end = std::min(length, w.cursor + STEP_BYTES);
        const SaveRead read = w.contents.spans(w.cursor, end, [&](const SaveSpan& span) {
            copied = w.stage.take(w.buffer, span, w.newFd, false);
            return copied == Copy::Ok;
        });
        if (copied == Copy::Ok && !w.stage.flush(w.newFd))
            copied = Copy::WriteFailed;
        if (read != SaveRead::Ok || copied != Copy::Ok) {
            dropNewFile(w);
            return read != SaveRead::Ok ? readFailure(read)
                   : copied == Copy::ReadFailed ? readFailure(w.contents.verify())
                                                : FileSave::Failed;
        }
        writeBack(w.newFd, w.cursor, end);
        w.done += end - w.cursor;
        w.cursor = end;
        if (Clock::now() >= until)
            return FileSave::Running;
    }
    return finishNewFile(w);
}

// ---------------------------------------------------------------------------
// 5. Writing in place
// ---------------------------------------------------------------------------

// Whether the open file `fd` is the target itself.
bool isTarget(const Work& w, int fd, int& lastFd, bool& lastWas)
{
    if (fd != lastFd) {
        struct stat info {};
        lastWas = fstat(fd, &info) == 0 && info.st_dev == w.old.st_dev && info.st_ino == w.old.st_ino;
        lastFd = fd;
    }
    return lastWas;
}

// The whole file in place: every byte of the contents is written but those
// of the file itself that already stand where they belong, and the journal
// keeps the old bytes of every range of the old length that is written, and
// of whatever the new length cuts off.
bool planWholeFile(Work& w)
{
    const std::uint64_t length = w.contents.length();
    const auto oldLength = static_cast<std::uint64_t>(w.old.st_size);
    int lastFd = -1;
    bool lastWas = false;
    const SaveRead read = w.contents.spans(0, length, [&](const SaveSpan& span) {
        const bool inPlaceAlready =
            span.bytes == nullptr && span.fdOffset == span.at && isTarget(w, span.fd, lastFd, lastWas);
        if (!inPlaceAlready) {
            if (!w.toWrite.empty() && w.toWrite.back().offset + w.toWrite.back().length == span.at)
                w.toWrite.back().length += span.length;
            else
                w.toWrite.push_back({span.at, span.length});
        }
        return true;
    });
    if (read != SaveRead::Ok)
        return false;
    for (const ByteRange& range : w.toWrite)
        if (range.offset < oldLength)
            w.journalled.push_back({range.offset, std::min(range.length, oldLength - range.offset)});
    if (length < oldLength) {
        if (!w.journalled.empty() && w.journalled.back().offset + w.journalled.back().length == length)
            w.journalled.back().length += oldLength - length;
        else
            w.journalled.push_back({length, oldLength - length});
    }
    return true;
}

FileSave beginInPlace(Work& w)
{
    if (w.way != FileSaveJob::Way::InPlaceRanges) {
        w.way = FileSaveJob::Way::InPlace;
        if (!planWholeFile(w))
            return readFailure(w.contents.verify());
    }
    switch (SaveJournal::start(w.target, w.fd, w.old, w.journalled, w.journal)) {
    case SaveJournal::Start::Kept:
        break;
    case SaveJournal::Start::NoPlace:
        return FileSave::NoCopyPlace;
    case SaveJournal::Start::Untrue:
        return FileSave::SizeUntrue;
    case SaveJournal::Start::Failed:
        return FileSave::Failed;
    }
    w.phase = Work::Phase::Journal;
    w.done = 0;
    w.toDo = 0;
    for (const ByteRange& range : w.journalled)
        w.toDo += range.length;
    for (const ByteRange& range : w.toWrite)
        w.toDo += range.length;
    return FileSave::Running;
}

FileSave journalFailed(SaveJournal::Start why)
{
    switch (why) {
    case SaveJournal::Start::NoPlace:
        return FileSave::NoCopyPlace;
    case SaveJournal::Start::Untrue:
        return FileSave::SizeUntrue;
    default:
        return FileSave::Failed;
    }
}

// The old bytes, a slice at a time; once all are on disk, the contents are
// told which ranges are about to be written over and where their old bytes
// are, and then the writing starts.
FileSave stepJournal(Work& w, Clock::time_point until)
{
    for (;;) {
        bool copiedAll = false;
        const SaveJournal::Start copied = w.journal->copy(STEP_BYTES, copiedAll);
        if (copied != SaveJournal::Start::Kept)
            return journalFailed(copied);
        w.done = w.journal->bytesCopied();
        if (copiedAll)
            break;
        if (Clock::now() >= until)
            return FileSave::Running;
    }
    if (const SaveJournal::Start complete = w.journal->complete(); complete != SaveJournal::Start::Kept)
        return journalFailed(complete);
    std::vector<OverwrittenSpan> spans;
    for (std::size_t i = 0; i < w.journalled.size(); ++i)
        spans.push_back({w.journalled[i].offset, w.journalled[i].length, w.journal->offsetOf(i)});
    if (!w.contents.overwriting(versionOf(w.old), w.journal->descriptor(), spans.data(), spans.size())) {
        w.journal->abandon();
        return FileSave::Failed;
    }
    w.phase = Work::Phase::WriteInPlace;
    w.nextRange = 0;
    w.cursor = w.toWrite.empty() ? 0 : w.toWrite[0].offset;
    return FileSave::Running;
}

// The old bytes of the target at [offset, offset + count): where this save
// has written over them already, from the journal, else from the file.
bool readOld(Work& w, std::uint64_t offset, BYTE* out, std::size_t count)
{
    for (std::size_t done = 0; done < count;) {
        const std::uint64_t at = offset + done;
        std::size_t part = count - done;
        int from = w.fd;
        std::uint64_t fromOffset = at;
        if (at < w.writtenTo) {
            part = static_cast<std::size_t>(std::min<std::uint64_t>(part, w.writtenTo - at));
            const auto range = std::upper_bound(w.journalled.begin(), w.journalled.end(), at,
                                                [](std::uint64_t x, const ByteRange& r) { return x < r.offset; });
            if (range != w.journalled.begin() && std::prev(range)->offset + std::prev(range)->length > at) {
                const ByteRange& kept = *std::prev(range);
                part = static_cast<std::size_t>(std::min<std::uint64_t>(part, kept.offset + kept.length - at));
                from = w.journal->descriptor();
                fromOffset = w.journal->offsetOf(static_cast<std::size_t>(std::prev(range) - w.journalled.begin())) +
                             (at - kept.offset);
            } else if (range != w.journalled.end()) {
                part = static_cast<std::size_t>(std::min<std::uint64_t>(part, range->offset - at));
            }
        }
        const ssize_t n = pread(from, out + done, part, static_cast<off_t>(fromOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One span written in place at its offset. The target's own bytes that move
// are read before the place they come from is written over.
Copy writeInPlace(Work& w, const SaveSpan& span, int& lastFd, bool& lastWas)
{
    if (span.bytes != nullptr || !isTarget(w, span.fd, lastFd, lastWas))
        return w.stage.take(w.buffer, span, w.fd, true);
    if (!w.stage.flush(w.fd))
        return Copy::WriteFailed;
    for (std::uint64_t done = 0; done < span.length;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(w.buffer.size(), span.length - done));
        if (!readOld(w, span.fdOffset + done, w.buffer.data(), count))
            return Copy::ReadFailed;
        if (!writeAllAt(w.fd, w.buffer.data(), count, static_cast<off_t>(span.at + done)))
            return Copy::WriteFailed;
        done += count;
        w.writtenTo = std::max(w.writtenTo, span.at + done);
    }
    return Copy::Ok;
}

// Writing failed, or the save was cancelled: the journal puts the old bytes
// back. One whose bytes could not go back is the one whole copy of them
// left: it stays, and the next open of the file offers it.
FileSave putBack(Work& w, FileSave why)
{
    return w.journal->putBack(w.fd) ? why : FileSave::Failed;
}

// A write by a process without privileges has cleared the set-ID bits:
// they go back, as far as the owner may set them.
bool putModeBack(int fd, const struct stat& old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    return (now.st_mode & 07777) == (old.st_mode & 07777) || fchmod(fd, old.st_mode & 07777) == 0;
}

FileSave finishInPlace(Work& w)
{
    if (const SaveRead read = w.contents.verify(); read != SaveRead::Ok)
        return putBack(w, readFailure(read));
    const auto length = static_cast<off_t>(w.contents.length());
    const bool sized = w.way == FileSaveJob::Way::InPlaceRanges || ftruncate(w.fd, length) == 0;
    struct stat now {};
    if (!sized || !putModeBack(w.fd, w.old) || fsync(w.fd) != 0 || fstat(w.fd, &now) != 0)
        return putBack(w, FileSave::Failed);
    w.journal->finish();
    w.saved = versionOf(now);
    w.phase = Work::Phase::Over;
    return FileSave::Saved;
}

FileSave stepInPlace(Work& w, Clock::time_point until)
{
    int lastFd = -1;
    bool lastWas = false;
    while (w.nextRange < w.toWrite.size()) {
        const ByteRange& range = w.toWrite[w.nextRange];
        const std::uint64_t end = std::min(range.offset + range.length, w.cursor + STEP_BYTES);
        Copy copied = Copy::Ok;
        const SaveRead read = w.contents.spans(w.cursor, end, [&](const SaveSpan& span) {
            copied = writeInPlace(w, span, lastFd, lastWas);
            w.writtenTo = std::max(w.writtenTo, span.at + span.length);
            return copied == Copy::Ok;
        });
        if (copied == Copy::Ok && !w.stage.flush(w.fd))
            copied = Copy::WriteFailed;
        if (read != SaveRead::Ok)
            return putBack(w, readFailure(read));
        if (copied == Copy::ReadFailed)
            return putBack(w, readFailure(w.contents.verify()));
        if (copied == Copy::WriteFailed)
            return putBack(w, FileSave::Failed);
        w.done += end - w.cursor;
        w.writtenTo = std::max(w.writtenTo, end);
        w.cursor = end;
        if (end == range.offset + range.length && ++w.nextRange < w.toWrite.size())
            w.cursor = w.toWrite[w.nextRange].offset;
        if (Clock::now() >= until)
            return FileSave::Running;
    }
    return finishInPlace(w);
}

// What is left of a save that is cancelled, or given up: nothing.
FileSave cancelWork(Work& w)
{
    switch (w.phase) {
    case Work::Phase::WriteNew:
        dropNewFile(w);
        break;
    case Work::Phase::Journal:
        w.journal->abandon();
        break;
    case Work::Phase::WriteInPlace:
        return putBack(w, FileSave::Cancelled);
    case Work::Phase::Start:
    case Work::Phase::Over:
        break;
    }
    return FileSave::Cancelled;
}

}  // namespace

// ---------------------------------------------------------------------------
// 6. The job's calls, saveFile, and the journals' calls
// ---------------------------------------------------------------------------

namespace {

FileSave runStep(Work& w)
{
    if (w.result != FileSave::Running)
        return w.result;
    if (w.cancelled) {
        w.result = cancelWork(w);
    } else {
        const Clock::time_point until = Clock::now() + STEP_TIME;
        if (w.buffer.empty() && w.phase == Work::Phase::Start) {
            w.buffer.resize(BUFFER_SIZE);
            w.stage.bytes.resize(BUFFER_SIZE);
        }
        switch (w.phase) {
        case Work::Phase::Start:
            w.result = decide(w);
            break;
        case Work::Phase::WriteNew:
            w.result = stepNewFile(w, until);
            break;
        case Work::Phase::Journal:
            w.result = stepJournal(w, until);
            break;
        case Work::Phase::WriteInPlace:
            w.result = stepInPlace(w, until);
            break;
        case Work::Phase::Over:
            break;
        }
    }
    if (w.result != FileSave::Running) {
        // The journal closes before the file, once the save is over.
        w.journal.reset();
        if (w.fd >= 0)
            close(w.fd);
        w.fd = -1;
        w.phase = Work::Phase::Over;
    }
    return w.result;
}

}  // namespace

FileSave saveFile(const std::string& path, const BYTE* bytes, std::size_t length, const SaveRules& rules)
{
    MemoryContents contents(bytes, length);
    Work work(path, contents, rules);
    FileSave result = FileSave::Running;
    while (result == FileSave::Running)
        result = runStep(work);
    return result;
}

}  // namespace pm::layer

using namespace pm::layer;

FileSaveJob::FileSaveJob(PCSZ path, SaveContents& contents, BOOL overReadOnly)
{
    SaveRules rules;
    rules.overReadOnly = overReadOnly != FALSE;
    work_ = std::make_unique<Work>(path != nullptr ? path : "", contents, rules);
}

FileSaveJob::~FileSaveJob()
{
    if (work_->result == FileSave::Running) {
        work_->cancelled = true;
        runStep(*work_);
    }
}

FileSave FileSaveJob::step() { return runStep(*work_); }

void FileSaveJob::cancel() { work_->cancelled = true; }

FileSaveJob::Way FileSaveJob::way() const { return work_->way; }

std::uint64_t FileSaveJob::bytesDone() const { return std::min(work_->done, work_->toDo); }

std::uint64_t FileSaveJob::bytesToDo() const { return work_->toDo; }

FileVersion FileSaveJob::savedVersion() const { return work_->saved; }

BOOL queryInterruptedSave(PCSZ path, CHAR* journal, ULONG size)
{
    const std::optional<std::string> found = findJournal(saveTarget(path != nullptr ? path : ""));
    if (!found)
        return FALSE;
    if (journal != nullptr && size > 0)
        std::snprintf(journal, size, "%s", found->c_str());
    return TRUE;
}

BOOL putBackInterruptedSave(PCSZ path)
{
    const std::string target = saveTarget(path != nullptr ? path : "");
    const std::optional<std::string> found = findJournal(target);
    return found && restoreJournal(target, *found) ? TRUE : FALSE;
}
