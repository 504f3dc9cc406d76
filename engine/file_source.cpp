// The referenced file: its cache, its read-ahead and the identity check
// around every read.
#include "engine/file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

std::uint8_t* newSlab()
{
    // Memory that is never touched costs nothing: the cache is as large as
    // the blocks that have been read.
    auto* slab = static_cast<std::uint8_t*>(std::malloc(FileSource::BLOCK_SIZE * FileSource::CACHE_BLOCKS));
    if (slab == nullptr)
        throw std::bad_alloc();
    return slab;
}

}  // namespace

FileSource::FileSource(int fd, const FileIdentity& identity)
    : fd_(fd), length_(identity.size), identity_(identity), slab_(newSlab())
{
}

FileSource::~FileSource()
{
    std::free(slab_);
    close(fd_);
}

FileSource::Descriptor::~Descriptor() { close(fd); }

FileIdentity FileSource::identity() const
{
    std::lock_guard lock(identityMutex_);
    return identity_;
}

// The open file against its identity. Changed is for good: a file that was
// written once may be written again and come back to its old size and time.
// The writes of the document's own save are no change.
ReadStatus FileSource::compare() const
{
    if (changed_.load(std::memory_order_acquire))
        return ReadStatus::Changed;
    if (ownWrite_.load(std::memory_order_acquire))
        return ReadStatus::Ok;
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        return ReadStatus::Failed;
    if (FileIdentity::of(info) == identity())
        return ReadStatus::Ok;
    changed_.store(true, std::memory_order_release);
    return ReadStatus::Changed;
}

FileChange FileSource::checkOpenFile() const
{
    struct stat info {};
    FileChange change = FileChange::None;
    if (!ownWrite_.load(std::memory_order_acquire) && fstat(fd_, &info) == 0)
        change = versionChange(FileIdentity::of(info), identity());
    if (change != FileChange::None)
        changed_.store(true, std::memory_order_release);
    // A change seen once stays seen, whatever the file looks like now.
    return change == FileChange::None && changed_.load(std::memory_order_acquire) ? FileChange::Modified : change;
}

namespace {

// A read that ends early failed: the file is as long as it was when opened,
// unless it was changed, which the identity checked after the read tells.
ReadStatus readAllAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ReadStatus::Failed;
        got += static_cast<std::size_t>(n);
    }
    return ReadStatus::Ok;
}

}  // namespace

// The file's bytes as they were when it was opened: from the file itself,
// and from where they were kept for the ranges a save wrote over.
ReadStatus FileSource::readFully(std::uint64_t offset, std::uint8_t* out, std::size_t size) const
{
    std::shared_lock lock(keptMutex_);
    if (kept_.empty())
        return readAllAt(fd_, offset, out, size);
    ReadStatus status = ReadStatus::Ok;
    visitExtents(offset, size, [&](const FileExtent& extent) {
        std::uint8_t* to = out + (extent.offset - offset);
        const auto count = static_cast<std::size_t>(extent.length);
        if (extent.bytes != nullptr)
            std::memcpy(to, extent.bytes, count);
        else
            status = readAllAt(extent.fd, extent.fdOffset, to, count);
        return status == ReadStatus::Ok;
    });
    return status;
}

bool FileSource::keepOverwritten(int journal, std::span<const OverwrittenRange> ranges)
{
    std::unique_lock lock(keptMutex_);
    // The parts of the ranges not kept already: a range written over by an
    // earlier save holds that save's bytes, and the ones kept then are older.
    std::vector<OverwrittenRange> fresh;
    std::uint64_t freshBytes = 0;
    for (const OverwrittenRange& range : ranges)
        visitExtents(range.offset, range.length, [&](const FileExtent& extent) {
            if (extent.fd == fd_ && extent.bytes == nullptr) {
                fresh.push_back({extent.offset, extent.length, range.journalOffset + (extent.offset - range.offset)});
                freshBytes += extent.length;
            }
            return true;
        });
    std::map<std::uint64_t, Kept> adding;
    std::shared_ptr<Descriptor> held;
    if (freshBytes > KEEP_IN_MEMORY_MOST) {
        const int copy = fcntl(journal, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return false;
        held = std::make_shared<Descriptor>(copy);
    }
    for (const OverwrittenRange& range : fresh) {
        Kept kept;
        kept.length = range.length;
        if (held) {
            kept.journal = held;
            kept.journalOffset = range.journalOffset;
        } else {
            kept.bytes.resize(static_cast<std::size_t>(range.length));
            if (readAllAt(journal, range.journalOffset, kept.bytes.data(), kept.bytes.size()) != ReadStatus::Ok)
                return false;
        }
        adding.emplace(range.offset, std::move(kept));
    }
    kept_.merge(adding);
    ownWrite_.store(true, std::memory_order_release);
    return true;
}

void FileSource::ownWriteEnded()
{
    if (!ownWrite_.load(std::memory_order_acquire))
        return;
    struct stat info {};
    if (fstat(fd_, &info) == 0) {
        std::lock_guard lock(identityMutex_);
        identity_ = FileIdentity::of(info);
    }
    ownWrite_.store(false, std::memory_order_release);
}

ReadStatus FileSource::readDirect(std::uint64_t offset, std::uint8_t* out, std::size_t size) const
{
    if (const ReadStatus before = compare(); before != ReadStatus::Ok)
        return before;
    const ReadStatus read = readFully(offset, out, size);
    const ReadStatus after = compare();
    return after != ReadStatus::Ok ? after : read;
}

std::size_t FileSource::blockBytes(std::uint64_t block) const
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SIZE, length() - block * BLOCK_SIZE));
}

// The slot holding `block`, or CACHE_BLOCKS. A page of the view is read in a
// few reads of the same block, so the last slot is looked at first.
std::size_t FileSource::find(std::uint64_t block) const
{
    if (slots_[lastSlot_].block == block)
        return lastSlot_;
    for (std::size_t slot = 0; slot < CACHE_BLOCKS; ++slot)
        if (slots_[slot].block == block)
            return slot;
    return CACHE_BLOCKS;
}

void FileSource::forget(std::size_t slot) const { slots_[slot] = Slot{}; }

// Reads `block` into the least recently used slot.
ReadStatus FileSource::fill(std::uint64_t block, std::size_t& slot) const
{
    slot = 0;
    for (std::size_t i = 1; i < CACHE_BLOCKS; ++i)
        if (slots_[i].lastUse < slots_[slot].lastUse)
            slot = i;
    forget(slot);
    const ReadStatus status = readFully(block * BLOCK_SIZE, slab_ + slot * BLOCK_SIZE, blockBytes(block));
    if (status == ReadStatus::Ok)
        slots_[slot] = {block, ++clock_};
    return status;
}

// A miss: reads `block`, and when it goes on from the blocks read last, the
// blocks after it in that direction. Only a failure of `block` itself counts;
// read-ahead that fails just stops.
ReadStatus FileSource::fetch(std::uint64_t block, std::size_t& slot) const
{
    const std::uint64_t lastBlock = (length() - 1) / BLOCK_SIZE;
    const bool forwards = block == forwardNext_;
    const bool backwards = block == backwardNext_;
    window_ = forwards || backwards ? std::min(window_ * 2, READ_AHEAD_MOST) : 1;
    std::uint64_t first = block;
    std::uint64_t last = block;
    if (forwards)
        last = std::min<std::uint64_t>(block + window_ - 1, lastBlock);
    if (backwards)
        first = block - std::min<std::uint64_t>(block, window_ - 1);

    if (const ReadStatus before = compare(); before != ReadStatus::Ok)
        return before;
    std::size_t filled[READ_AHEAD_MOST];
    std::size_t count = 0;
    ReadStatus status = fill(block, slot);
    if (status == ReadStatus::Ok) {
        filled[count++] = slot;
        for (std::uint64_t ahead = 1; ahead <= last - first; ++ahead) {
            const std::uint64_t next = forwards ? block + ahead : block - ahead;
            if (find(next) != CACHE_BLOCKS)
                continue;
            std::size_t other = 0;
            if (fill(next, other) != ReadStatus::Ok)
                break;
            filled[count++] = other;
        }
    }
    if (const ReadStatus after = compare(); after != ReadStatus::Ok) {
        for (std::size_t i = 0; i < count; ++i)
            forget(filled[i]);
        return after;
    }
    if (status != ReadStatus::Ok)
        return status;

    forwardNext_ = last + 1;
    backwardNext_ = first > 0 ? first - 1 : NO_BLOCK;
    // The kernel fetches the next stretch from the disk meanwhile, so that
    // the next miss in this direction finds it in the page cache.
    const std::uint64_t span = window_ * BLOCK_SIZE;
    if (forwards && last < lastBlock)
        posix_fadvise(fd_, static_cast<off_t>((last + 1) * BLOCK_SIZE), static_cast<off_t>(span), POSIX_FADV_WILLNEED);
    if (backwards && first > 0) {
        const std::uint64_t from = first * BLOCK_SIZE > span ? first * BLOCK_SIZE - span : 0;
        posix_fadvise(fd_, static_cast<off_t>(from), static_cast<off_t>(first * BLOCK_SIZE - from),
                      POSIX_FADV_WILLNEED);
    }
    return ReadStatus::Ok;
}

ReadResult FileSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const
{
    std::lock_guard lock(mutex_);
    ReadResult result;
    while (result.done < size) {
        const std::uint64_t at = offset + result.done;
        const std::uint64_t block = at / BLOCK_SIZE;
        const std::size_t within = static_cast<std::size_t>(at % BLOCK_SIZE);
        const std::size_t count = std::min<std::size_t>(size - result.done, blockBytes(block) - within);
        std::size_t slot = find(block);
        ReadStatus status = changed_.load(std::memory_order_acquire) ? ReadStatus::Changed : ReadStatus::Ok;
        if (status == ReadStatus::Ok && slot == CACHE_BLOCKS)
            status = fetch(block, slot);
        if (status != ReadStatus::Ok) {
            // A failed block is unreadable as far as it reaches; a changed
            // file is unreadable for good.
            result.status = status;
            result.failedLength = status == ReadStatus::Changed ? size - result.done : count;
            return result;
        }
        slots_[slot].lastUse = ++clock_;
        lastSlot_ = slot;
        std::memcpy(out + result.done, slab_ + slot * BLOCK_SIZE + within, count);
        result.done += count;
    }
    return result;
}

}  // namespace engine
