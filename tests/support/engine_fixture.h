// What the engine's tests share: a directory of files for each test, whole
// reads of documents and snapshots, and reads of a file that can be made to
// fail (pread is wrapped at link time, tests/engine/CMakeLists.txt).
#pragma once

#include "engine/document.h"
#include "engine/open.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <sys/types.h>

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;

// A directory of its own for one test, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes randomBytes(std::mt19937_64& random, std::size_t count);

// Every byte of the document, asserting that each read is Ok.
Bytes contents(const engine::Document& document);
// Every byte of the snapshot through forEachSpan; empty with `failure` set
// when a span does not start where the one before ended, or the visit
// does not end Ok.
Bytes contents(const engine::Snapshot& snapshot, std::string* failure = nullptr);

// Opens `path` and loads it, read whole up to `wholeReadLimit` bytes.
engine::Loaded load(const std::string& path, std::uint64_t wholeReadLimit = engine::wholeReadBound());
// Opens `path` as a document that references it.
engine::Document referenced(const std::string& path);

// Reads of the file at `path` fail from `from` up to `to`: a read that
// starts before `from` stops short there, one that starts in the range
// fails with EIO, as reads over a bad stretch of a disk do.
void failReads(const std::string& path, off_t from, off_t to);
void stopFailingReads();
// Reads of any file since the last reset.
std::size_t preadCalls();
void resetPreadCalls();

}  // namespace enginetest
