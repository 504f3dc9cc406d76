// The opened file as a source of a document that references it: its bytes
// are read on demand with pread, through a bounded cache.
//
// Before and after every read from the disk the open file is compared with
// what it was when opened (fstat: device, inode, size, modification time).
// Once another program is seen to have changed it, no byte of it is handed
// out again: the reads report Changed, so a document never shows a mix of
// the old file and the new one. A file replaced by a new one at its path
// (a save by rename) is no change here: the open file keeps its bytes.
#pragma once

#include "engine/file_identity.h"
#include "engine/piece.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace engine {

class FileSource {
public:
    // The cache: CACHE_BLOCKS blocks of BLOCK_SIZE bytes (32 MiB), the least
    // recently used given up first. A miss that goes on from the last one,
    // forwards or backwards, reads ahead in that direction, twice as far each
    // time up to READ_AHEAD_MOST, and asks the kernel to fetch as much again.
    static constexpr std::size_t BLOCK_SIZE = std::size_t{32} << 10;
    static constexpr std::size_t CACHE_BLOCKS = 1024;
    static constexpr std::size_t READ_AHEAD_MOST = 64;

    // Takes over `fd`, open for reading, whose file was `identity` when it
    // was opened. Throws std::bad_alloc when there is no memory for the
    // cache, and then closes nothing.
    FileSource(int fd, const FileIdentity& identity);
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t length() const { return identity_.size; }
    // Copies the file's bytes [offset, offset + size) through the cache.
    // Safe on any thread.
    ReadResult read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;
    // Reads the bytes straight into `out`, past the cache, for a reader that
    // goes through much of the file once. Safe on any thread.
    ReadStatus readDirect(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;
    // How another program has changed the open file (None: not at all);
    // asks the system now. A change found here stops the reads as one found
    // by a read does.
    FileChange checkOpenFile() const;

private:
    static constexpr std::uint64_t NO_BLOCK = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t block = NO_BLOCK;
        std::uint64_t lastUse = 0;
    };

    ReadStatus compare() const;
    ReadStatus readFully(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;
    std::size_t blockBytes(std::uint64_t block) const;
    std::size_t find(std::uint64_t block) const;
    ReadStatus fetch(std::uint64_t block, std::size_t& slot) const;
    ReadStatus fill(std::uint64_t block, std::size_t& slot) const;
    void forget(std::size_t slot) const;

    const int fd_;
    const FileIdentity identity_;
    mutable std::atomic<bool> changed_{false};

    // The cache, under mutex_.
    mutable std::mutex mutex_;
    std::uint8_t* const slab_;
    mutable Slot slots_[CACHE_BLOCKS];
    mutable std::uint64_t clock_ = 0;
    mutable std::size_t lastSlot_ = 0;
    // The blocks a miss would find next, going forwards and backwards from
    // the last blocks read, and how far the last read went.
    mutable std::uint64_t forwardNext_ = NO_BLOCK;
    mutable std::uint64_t backwardNext_ = NO_BLOCK;
    mutable std::size_t window_ = 1;
};

}  // namespace engine
