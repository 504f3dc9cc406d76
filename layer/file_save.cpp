// Saving a whole file without losing what the file was.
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
// short, the next open of the file offers to.
//
// Index:
//   1. whole writes, flushes, names beside the target
//   2. a file where there was none
//   3. replacing by rename
//   4. writing in place, after a journal of the old bytes
//   5. saveFile and saveFileBytes, and the journals' calls
#include "layer/file_save.h"

#include "layer/save_journal.h"

#include <algorithm>
#include <cerrno>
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

// ---------------------------------------------------------------------------
// 2. A file where there was none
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

// Nothing can be lost: the file gets the usual permissions. It is written
// beside its name first and takes the name once its bytes are on disk, so
// that a save cut short never leaves a part of the file under the name.
FileSave createFile(const std::string& target, const BYTE* bytes, std::size_t length)
{
    const std::string temporary = directoryOf(target) + "/" + besideName(target, ".quarnix-save");
    const int fd = createSaveFile(temporary, 0666);
    if (fd < 0)
        return cannotReach();
    bool written = writeAll(fd, bytes, length) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return FileSave::Failed;
    }
    if (!moveWithoutReplacing(temporary, target)) {
        const FileSave refused = errno == EEXIST ? FileSave::CannotOpen : FileSave::Failed;
        unlink(temporary.c_str());
        return refused;
    }
    return syncDirectory(directoryOf(target)) ? FileSave::Saved : FileSave::Failed;
}

// ---------------------------------------------------------------------------
// 3. Replacing by rename
// ---------------------------------------------------------------------------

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

// Writes a new file beside the target and renames it over the target once
// every byte is on disk. Nothing when the new file cannot take the old
// one's place (other names, an owner or attributes it cannot be given, a
// directory that cannot hold it): then the file is written in place.
std::optional<FileSave> replaceByRename(int fd, const struct stat& old, const std::string& target, const BYTE* bytes,
                                        std::size_t length)
{
    if (old.st_nlink != 1)
        return std::nullopt;
    const std::string directory = directoryOf(target);
    const std::string temporary = directory + "/" + besideName(target, ".quarnix-save");
    const int newFd = createSaveFile(temporary, 0600);
    if (newFd < 0)
        return std::nullopt;
    // A change of owner clears the set-ID bits, so it comes first of all.
    if (fchown(newFd, old.st_uid, old.st_gid) != 0) {
        close(newFd);
        unlink(temporary.c_str());
        return std::nullopt;
    }
    if (!writeAll(newFd, bytes, length)) {
        close(newFd);
        unlink(temporary.c_str());
        return FileSave::Failed;
    }
    if (!carryOver(fd, old, newFd)) {
        close(newFd);
        unlink(temporary.c_str());
        return std::nullopt;
    }
    bool written = fsync(newFd) == 0;
    written = close(newFd) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return FileSave::Failed;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return std::nullopt;
    }
    // The old file is gone, and with it what any journal of it was about.
    removeJournalsOf(target, old);
    return syncDirectory(directory) ? FileSave::Saved : FileSave::Failed;
}

// ---------------------------------------------------------------------------
// 4. Writing in place
// ---------------------------------------------------------------------------

// A write by a process without privileges has cleared the set-ID bits:
// they go back, as far as the owner may set them.
bool putModeBack(int fd, const struct stat& old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    return (now.st_mode & 07777) == (old.st_mode & 07777) || fchmod(fd, old.st_mode & 07777) == 0;
}

// The file keeps its inode, and with it everything it is. Its whole old
// bytes are one range of the journal.
FileSave writeInPlace(int fd, const struct stat& old, const std::string& target, const BYTE* bytes, std::size_t length)
{
    std::optional<SaveJournal> journal;
    const std::vector<ByteRange> ranges{{0, static_cast<std::uint64_t>(old.st_size)}};
    switch (SaveJournal::begin(target, fd, old, ranges, journal)) {
    case SaveJournal::Start::Kept:
        break;
    case SaveJournal::Start::NoPlace:
        return FileSave::NoCopyPlace;
    case SaveJournal::Start::Untrue:
        return FileSave::SizeUntrue;
    case SaveJournal::Start::Failed:
        return FileSave::Failed;
    }
    const bool written = writeAllAt(fd, bytes, length, 0) && ftruncate(fd, static_cast<off_t>(length)) == 0 &&
                         putModeBack(fd, old) && fsync(fd) == 0;
    if (written) {
        journal->finish();
        return FileSave::Saved;
    }
    // A journal whose bytes could not be put back is the one whole copy of
    // the old bytes left: it stays, and the next open of the file offers it.
    journal->putBack(fd);
    return FileSave::Failed;
}

// The file is there and open for reading and writing as `fd`.
FileSave saveOpenFile(int fd, const std::string& target, const BYTE* bytes, std::size_t length,
                      const SaveRules& rules)
{
    struct stat old {};
    if (fstat(fd, &old) != 0 || !S_ISREG(old.st_mode))
        return FileSave::CannotOpen;
    // Opening it for writing worked, but its mode lets nobody write it:
    // only privileges let this process, and a save over it is asked first.
    if ((old.st_mode & 0222) == 0 && !rules.overReadOnly)
        return FileSave::ReadOnly;
    if (rules.mayReplace && !rules.mayReplace(fd))
        return FileSave::CannotOpen;
    const std::optional<FileSave> renamed = replaceByRename(fd, old, target, bytes, length);
    return renamed ? *renamed : writeInPlace(fd, old, target, bytes, length);
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. saveFile and saveFileBytes, and the journals' calls
// ---------------------------------------------------------------------------

FileSave saveFile(const std::string& path, const BYTE* bytes, std::size_t length, const SaveRules& rules)
{
    const std::string target = rules.throughLinks ? saveTarget(path) : path;
    if (target.empty())
        return cannotReach();
    struct stat old {};
    if ((rules.throughLinks ? stat(target.c_str(), &old) : lstat(target.c_str(), &old)) != 0)
        return errno == ENOENT ? createFile(target, bytes, length) : cannotReach();
    if (!S_ISREG(old.st_mode))
        return FileSave::CannotOpen;
    // A file is saved only when it may be written, whoever saves it:
    // opening it for writing is the test. Without blocking and without
    // becoming a terminal, should the name have been given to one since.
    const int noLinks = rules.throughLinks ? 0 : O_NOFOLLOW;
    const int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | noLinks);
    if (fd < 0)
        return cannotReach();
    const FileSave result = saveOpenFile(fd, target, bytes, length, rules);
    close(fd);
    return result;
}

}  // namespace pm::layer

using namespace pm::layer;

FileSave saveFileBytes(PCSZ path, const void* data, std::size_t length, BOOL overReadOnly)
{
    SaveRules rules;
    rules.overReadOnly = overReadOnly != FALSE;
    return saveFile(path != nullptr ? path : "", static_cast<const BYTE*>(data), length, rules);
}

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
