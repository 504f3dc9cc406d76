// What a file was when the document read it, and what has become of it.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace engine {

// A file as fstat and stat see it: which file (device and inode) and which
// version of it (size and modification time). Another program's write
// changes the modification time, and one that replaces the file by a new
// one (a save by rename) changes the inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    struct timespec modified {};

    static FileIdentity of(const struct stat& info);
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity& other) const;
};

// What has become of the file a document was opened from, most serious
// first: a document that reads a file on demand can no longer read it once
// it was changed in place.
enum class FileChange {
    None,          // the path still names the file, as it was read
    Modified,      // the same file, written by another program (its size or time differ)
    Truncated,     // the same file, and shorter than it was: bytes of it are gone
    Replaced,      // the path names another file now (renamed over it, made anew)
    SymbolicLink,  // the path has become a symbolic link, which it was not
    Gone,          // nothing can be found at the path any more
};

// How the same file `now` differs from what it was `then`.
FileChange versionChange(const FileIdentity& now, const FileIdentity& then);

// The file at `path` against `identity`, taken when it was opened (when
// `wasLink`, the path was a symbolic link then).
FileChange checkPath(const std::string& path, const FileIdentity& identity, bool wasLink);

}  // namespace engine
