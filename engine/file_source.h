// The opened file as a source of a document that references it: its bytes
// are read on demand with pread, through a bounded cache.
//
// Before and after every read from the disk the open file is compared with
// what it was when opened (fstat: device, inode, size, modification time).
// Once another program is seen to have changed it, no byte of it is handed
// out again: the reads report Changed, so a document never shows a mix of
// the old file and the new one. A file replaced by a new one at its path
// (a save by rename) is no change here: the open file keeps its bytes.
//
// A save of the document may write over the file itself. The source goes on
// reading the bytes the file had when it was opened, so that every piece of
// the document and of its undo records reads what it did: the old bytes of
// each range a save writes over are kept (keepOverwritten), in memory when
// they are few, else in the save's journal, held open after it is removed,
// and every read takes them from there. While such a save writes, the
// changes it makes are no change of another program's; once it is over, the
// file's new version is the one reads compare with.
#pragma once

#include "engine/file_identity.h"
#include "engine/piece.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <vector>

namespace engine {

// Where `length` bytes of the file as it was opened are now, for a save that
// copies them: in memory at `bytes`, or in the open file `fd` at `fdOffset`
// (the file itself, or a journal that holds bytes a save wrote over).
struct FileExtent {
    std::uint64_t offset = 0;  // in the file as it was opened
    std::uint64_t length = 0;
    const std::uint8_t* bytes = nullptr;
    int fd = -1;
    std::uint64_t fdOffset = 0;
};

// The old bytes of the file at `offset`, which a save in place is about to
// write over, kept in its journal at `journalOffset`.
struct OverwrittenRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t journalOffset = 0;
};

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

    // The file's length when it was opened, which its pieces read.
    std::uint64_t length() const { return length_; }
    // Copies the file's bytes [offset, offset + size) through the cache.
    // Safe on any thread.
    ReadResult read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;
    // Reads the bytes straight into `out`, past the cache, for a reader that
    // goes through much of the file once. Safe on any thread.
    ReadStatus readDirect(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;
    // Whether the file may be read: Changed once another program changed it
    // (asks the system now, as every read from the disk does).
    ReadStatus check() const { return compare(); }
    // How another program has changed the open file (None: not at all);
    // asks the system now. A change found here stops the reads as one found
    // by a read does.
    FileChange checkOpenFile() const;

    // The file's version as the source last knew it: when opened, or after
    // the last save that wrote it.
    FileIdentity identity() const;
    int descriptor() const { return fd_; }
    // Visits where the bytes [offset, offset + size) of the file as it was
    // opened are now, in order: fn(const FileExtent&) -> bool, false stops.
    // Changed when the file was changed by another program.
    template <typename Fn>
    ReadStatus forEachExtent(std::uint64_t offset, std::uint64_t size, Fn&& fn) const
    {
        if (const ReadStatus status = compare(); status != ReadStatus::Ok)
            return status;
        std::shared_lock lock(keptMutex_);
        visitExtents(offset, size, [&](const FileExtent& extent) { return fn(extent); });
        return ReadStatus::Ok;
    }

    // A save is about to write over `ranges` of the file, whose old bytes
    // are in the journal open as `journal`: they are kept for the reads
    // (ranges already kept stay as they are), and the save's own writes are
    // no change from now on. False, with nothing kept, when they cannot be:
    // the save must not write.
    bool keepOverwritten(int journal, std::span<const OverwrittenRange> ranges);
    // The save that wrote the file is over: reads compare with the file as
    // it is now.
    void ownWriteEnded();

private:
    // Old bytes of the file kept after a save wrote over them: in `bytes`,
    // or in `journal` at `journalOffset`.
    struct Descriptor {
        explicit Descriptor(int opened) : fd(opened) {}
        ~Descriptor();
        int fd;
    };
    struct Kept {
        std::uint64_t length = 0;
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<Descriptor> journal;
        std::uint64_t journalOffset = 0;
    };
    // Kept ranges this small in all are read into memory; larger ones stay
    // in the journal.
    static constexpr std::uint64_t KEEP_IN_MEMORY_MOST = std::uint64_t{1} << 20;

    template <typename Fn>
    void visitExtents(std::uint64_t offset, std::uint64_t size, Fn&& fn) const;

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
    const std::uint64_t length_;
    mutable std::atomic<bool> changed_{false};
    // The file's version, under identityMutex_.
    mutable std::mutex identityMutex_;
    FileIdentity identity_;
    std::atomic<bool> ownWrite_{false};
    // The ranges of the file kept after a save wrote over them, by offset;
    // they never overlap. Reads take a shared lock, keeping an exclusive one.
    mutable std::shared_mutex keptMutex_;
    std::map<std::uint64_t, Kept> kept_;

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

// The pieces of [offset, offset + size) in order, each either kept or in
// the file at its own offset. Under keptMutex_.
template <typename Fn>
void FileSource::visitExtents(std::uint64_t offset, std::uint64_t size, Fn&& fn) const
{
    const std::uint64_t end = offset + size;
    auto it = kept_.upper_bound(offset);
    if (it != kept_.begin() && std::prev(it)->first + std::prev(it)->second.length > offset)
        --it;
    std::uint64_t at = offset;
    while (at < end) {
        FileExtent extent;
        extent.offset = at;
        if (it != kept_.end() && it->first <= at) {
            const Kept& kept = it->second;
            const std::uint64_t skip = at - it->first;
            extent.length = std::min(end, it->first + kept.length) - at;
            if (kept.journal)
                extent = {at, extent.length, nullptr, kept.journal->fd, kept.journalOffset + skip};
            else
                extent.bytes = kept.bytes.data() + skip;
            ++it;
        } else {
            const std::uint64_t next = it != kept_.end() ? std::min(end, it->first) : end;
            extent = {at, next - at, nullptr, fd_, at};
        }
        if (!fn(extent))
            return;
        at += extent.length;
    }
}

}  // namespace engine
