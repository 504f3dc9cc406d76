/*
 * Reduces a stat result to device, inode, size and modification time, and names what became of a
 * file by comparing two such records. The path check settles missing, linked and replaced files
 * first, then leaves the same file to the version comparison.
 */
#include "engine/file_identity.h"

namespace engine {

FileIdentity FileIdentity::of(const struct stat& info)
{
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = info.st_mtim;
    return identity;
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

FileChange versionChange(const FileIdentity& now, const FileIdentity& then)
{
    if (now == then)
        return FileChange::None;
    // 100 bytes then and 80 now is Truncated; 100 and 100 with another time is Modified.
    return now.size < then.size ? FileChange::Truncated : FileChange::Modified;
}

FileChange checkPath(const std::string& path, const FileIdentity& identity, bool wasLink)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return FileChange::Gone;
    // Needs lstat's answer, since the stat below follows links.
    if (S_ISLNK(info.st_mode) && !wasLink)
        return FileChange::SymbolicLink;
    if (stat(path.c_str(), &info) != 0)
        return FileChange::Gone;
    const FileIdentity now = FileIdentity::of(info);
    if (!now.sameFile(identity))
        return FileChange::Replaced;
    return versionChange(now, identity);
}

}  // namespace engine
