// Opening a file as a document.
//
// A file up to the whole-read bound is read whole into memory, as fast as
// the disk gives it (engine/whole_read.h), and the document no longer
// depends on the file. A larger one is referenced: the document is one piece
// of the open file, read on demand (engine/file_source.h), so opening costs
// the same for any size and memory stays bounded by the cache and the edits.
//
// Opening is two steps, so that the program can let go of its old document
// between them (or keep it when the file cannot be opened at all).
#pragma once

#include "engine/document.h"
#include "engine/file_identity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {

// Files up to this many bytes are read whole: min(256 MiB, a quarter of the
// physical memory). See docs/architecture.md for the reasons.
std::uint64_t wholeReadBound();

// A regular file open for reading, not read yet.
class OpenedFile {
public:
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&&) = delete;
    ~OpenedFile();

    std::uint64_t size() const { return identity_.size; }

private:
    friend std::optional<OpenedFile> openFile(const std::string& path);
    friend struct Loader;
    OpenedFile(int fd, std::string path, const FileIdentity& identity, bool pathWasLink);

    int fd_;
    std::string path_;
    FileIdentity identity_;
    bool pathWasLink_;
};

// Opens `path` for reading; nothing when there is no such file, it may not
// be read, or it is not a regular file. A FIFO does not block the open.
std::optional<OpenedFile> openFile(const std::string& path);

enum class LoadStatus {
    Whole,       // read whole: the document is the file's bytes in memory
    Short,       // read whole, but the read stopped early or the file changed its size meanwhile
                 // (a file whose size says 0: a read failed, or it says more now)
    Referenced,  // the document refers to the file and reads it on demand
    NoMemory,    // no memory for the document (or a file whose size says 0 held more than
                 // the limit): it is empty
};

struct Loaded {
    LoadStatus status = LoadStatus::NoMemory;
    // The bytes from the file's start that a whole read got. After Short,
    // the document is as long as the file was, the bytes from here on zeros.
    std::uint64_t got = 0;
    Document document;
};

// A file whose size says 0 may hold bytes all the same (the files of /proc
// do): it is read to its end, up to this many bytes, a quarter of the
// physical memory.
std::uint64_t unsizedReadBound();

struct LoadOptions {
    std::uint64_t wholeReadLimit = wholeReadBound();
    std::uint64_t unsizedReadLimit = unsizedReadBound();
    // Called once the memory for the document is had, just before reading
    // starts, with the bytes a whole read is about to read (0 for a
    // referenced file): the moment to say that a load is going on.
    std::function<void(std::uint64_t wholeBytes)> beforeReading;
};

// Reads or references the opened file, and closes it unless the document
// keeps it open.
Loaded loadFile(OpenedFile file, const LoadOptions& options = {});

}  // namespace engine
