// Saving a whole file without losing what the file was.
//
// A file is more than its bytes: it has a mode, an owner and a group, maybe
// other names (hard links), extended attributes and ACLs. Writing a new file
// beside it and renaming that over it is the safest way to change the bytes,
// since the old file stays whole until the rename; but the new file is
// another inode: it has only what is copied to it, and the other names go on
// naming the old one. So the rename is used only when the new file has been
// given everything the old one had. Otherwise the bytes are written into the
// file itself, after a copy of the old bytes is on disk, and that copy is put
// back if the writing fails.
//
// Index:
//   1. whole writes and copies, flushes, the target and its directory
//   2. a file where there was none
//   3. replacing by rename
//   4. writing in place, with a copy of the old bytes
//   5. saveFileBytes
#include "layer/folders.h"
#include "platform/pm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// 1. Whole writes, copies and flushes
// ---------------------------------------------------------------------------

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

bool writeAllAt(int fd, const BYTE* bytes, std::size_t length, off_t offset)
{
    return writeEvery(length, [&](std::size_t done) {
        return pwrite(fd, bytes + done, length - done, offset + static_cast<off_t>(done));
    });
}

// Copies every byte `from` holds into `to`, both from their start;
// `copied` is the number of bytes copied.
bool copyBytes(int from, int to, off_t& copied)
{
    BYTE chunk[64 * 1024];
    copied = 0;
    for (;;) {
        const ssize_t n = pread(from, chunk, sizeof chunk, copied);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAllAt(to, chunk, static_cast<std::size_t>(n), copied))
            return false;
        copied += n;
    }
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

// The file a save writes: the target of a symbolic link, so that the link
// stays and its target gets the new bytes. Empty when there is none (an
// empty path, a dangling link).
std::string saveTarget(PCSZ path)
{
    struct stat info {};
    if (path == nullptr || path[0] == '\0')
        return {};
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return {};
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// ---------------------------------------------------------------------------
// 2. A file where there was none
// ---------------------------------------------------------------------------

// Nothing can be lost: the file gets the usual permissions, and it goes
// again if its bytes cannot all be written.
FileSave createFile(const std::string& target, const BYTE* bytes, std::size_t length)
{
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return FileSave::CannotOpen;
    bool written = writeAll(fd, bytes, length) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written) {
        unlink(target.c_str());
        return FileSave::Failed;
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

// Whether the new file `to` could be given all that the old file `from`
// is. Owner and group come first, since a change of owner clears the
// set-ID bits; the attributes come last, since an ACL sets the group bits.
bool carryOver(int from, const struct stat& old, int to)
{
    if (fchown(to, old.st_uid, old.st_gid) != 0 || fchmod(to, old.st_mode & 07777) != 0 || !copyAttributes(from, to))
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
    std::string temporary = directory + "/.quarnix-save-XXXXXX";
    const int newFd = mkostemp(temporary.data(), O_CLOEXEC);
    if (newFd < 0)
        return std::nullopt;
    if (!carryOver(fd, old, newFd)) {
        close(newFd);
        unlink(temporary.c_str());
        return std::nullopt;
    }
    bool written = writeAll(newFd, bytes, length) && fsync(newFd) == 0;
    written = close(newFd) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return FileSave::Failed;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return std::nullopt;
    }
    return syncDirectory(directory) ? FileSave::Saved : FileSave::Failed;
}

// ---------------------------------------------------------------------------
// 4. Writing in place
// ---------------------------------------------------------------------------

// A copy of the file's old bytes, on disk before the file is touched.
struct OldBytes {
    int fd;
    std::string path;
};

// Beside the file, or in the cache directory when its directory takes no
// new file. The copy can be read by its owner alone (mkostemp's 0600).
std::optional<OldBytes> copyOldBytes(int fd, const std::string& directory)
{
    std::string place = directory;
    OldBytes copy{-1, place + "/.quarnix-backup-XXXXXX"};
    copy.fd = mkostemp(copy.path.data(), O_CLOEXEC);
    if (copy.fd < 0) {
        place = pm::layer::userFolder("XDG_CACHE_HOME", ".cache");
        if (place.empty())
            return std::nullopt;
        copy.path = place + "/backup-XXXXXX";
        copy.fd = mkostemp(copy.path.data(), O_CLOEXEC);
        if (copy.fd < 0)
            return std::nullopt;
    }
    off_t copied = 0;
    if (copyBytes(fd, copy.fd, copied) && fsync(copy.fd) == 0 && syncDirectory(place))
        return copy;
    close(copy.fd);
    unlink(copy.path.c_str());
    return std::nullopt;
}

bool putBack(const OldBytes& copy, int fd)
{
    off_t length = 0;
    return copyBytes(copy.fd, fd, length) && ftruncate(fd, length) == 0 && fsync(fd) == 0;
}

// The file keeps its inode, and with it everything it is.
FileSave writeInPlace(int fd, const std::string& directory, const BYTE* bytes, std::size_t length)
{
    const std::optional<OldBytes> copy = copyOldBytes(fd, directory);
    if (!copy)
        return FileSave::Failed;
    const bool written =
        writeAllAt(fd, bytes, length, 0) && ftruncate(fd, static_cast<off_t>(length)) == 0 && fsync(fd) == 0;
    // A copy that could not be put back is the one whole copy of the old
    // bytes left: it stays where it is.
    const bool copyNeeded = !written && !putBack(*copy, fd);
    close(copy->fd);
    if (!copyNeeded)
        unlink(copy->path.c_str());
    return written ? FileSave::Saved : FileSave::Failed;
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. saveFileBytes
// ---------------------------------------------------------------------------

FileSave saveFileBytes(PCSZ path, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    const std::string target = saveTarget(path);
    if (target.empty())
        return FileSave::CannotOpen;
    struct stat old {};
    if (stat(target.c_str(), &old) != 0)
        return errno == ENOENT ? createFile(target, bytes, length) : FileSave::CannotOpen;
    if (!S_ISREG(old.st_mode))
        return FileSave::CannotOpen;
    // A file is saved only when it may be written, whoever saves it:
    // opening it for writing is the test. Without blocking and without
    // becoming a terminal, should the name have been given to one since.
    const int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileSave::CannotOpen;
    FileSave result = FileSave::CannotOpen;
    if (fstat(fd, &old) == 0 && S_ISREG(old.st_mode)) {
        const std::optional<FileSave> renamed = replaceByRename(fd, old, target, bytes, length);
        result = renamed ? *renamed : writeInPlace(fd, directoryOf(target), bytes, length);
    }
    close(fd);
    return result;
}
