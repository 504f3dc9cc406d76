// Saving a whole file, with the rules of the one who saves it. Private to
// the layer: FileSaveJob (pm.h) saves documents by the ordinary rules, the
// profiles save their files by stricter ones.
#pragma once

#include "platform/pm.h"

#include <cstddef>
#include <functional>
#include <string>

#include <sys/types.h>

namespace pm::layer {

struct SaveRules {
    // A symbolic link at the path: its target gets the new bytes. Without,
    // a link is refused, and the path is only ever opened or made as itself.
    bool throughLinks = true;
    // A file whose mode lets nobody write it may still be saved by a
    // process with the powers to: without this it is refused (ReadOnly).
    bool overReadOnly = false;
    // Whether the file that is there (open read-write as `fd`) may be
    // replaced; refused (CannotOpen) when not. Empty: any file may.
    std::function<bool(int fd)> mayReplace;
};

// Makes the file at `path` hold exactly `length` bytes, keeping what the
// file is (see FileSaveJob).
FileSave saveFile(const std::string& path, const BYTE* bytes, std::size_t length, const SaveRules& rules);

// The folder a path names its file in: "." for a bare name, "/" for a file
// at the top.
std::string directoryOf(const std::string& path);

// A hidden name beside `path` for a file that belongs to it, "." + its name
// + `suffix`, cut (with a hash of the whole name, so that it stays its
// own) where the name would be longer than a folder takes.
std::string besideName(const std::string& path, const std::string& suffix);

// Writes all `length` bytes at `offset`, going on after a short write and
// trying an interrupted one again.
bool writeAllAt(int fd, const void* bytes, std::size_t length, off_t offset);

// Flushes a folder, so that a name made or removed in it is on disk.
bool syncDirectory(const std::string& directory);

// Makes a new file at `path` for a save, with `mode` (less the umask), open
// for reading and writing and locked for as long as the save holds it open.
// A file a save cut short left there goes first: only a regular file of the
// user's own that no running save holds locked. -1 when it cannot be made.
int createSaveFile(const std::string& path, mode_t mode);

// The file the save of `path` writes: the target of a symbolic link, so
// that the link stays and its target gets the new bytes. Empty when there
// is none (a dangling link, a name too long: errno tells).
std::string saveTarget(const std::string& path);

}  // namespace pm::layer
