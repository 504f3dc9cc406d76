// The journal of a save in place (save_journal.h).
//
// The layout, all numbers little-endian:
//   0   16 bytes  "QuarnixJournal1\n"
//   16  1 byte    the state: 'w' while it is written, 'c' once complete
//   24  8 bytes   the file's device       32  8 bytes  its inode
//   40  8 bytes   its old length          48  4 bytes  its old mode
//   52  4 bytes   the number of ranges    56  4 bytes  CRC-32 of the ranges
//   64            the ranges, each its offset and length (8 bytes each) and
//                 then the old bytes there
// The state is written on its own, and only after everything else is
// flushed: a journal cut short while it was written still says 'w'.
//
// Index:
//   1. the header
//   2. where a file's journals are
//   3. reading a journal and putting its bytes back
//   4. writing one (SaveJournal)
//   5. finding, restoring and removing journals
#include "layer/save_journal.h"

#include "layer/file_save.h"
#include "layer/folders.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. The header
// ---------------------------------------------------------------------------

constexpr char MAGIC[] = "QuarnixJournal1\n";
constexpr std::size_t MAGIC_SIZE = sizeof MAGIC - 1;
constexpr std::size_t HEADER_SIZE = 64;
constexpr std::size_t RANGE_HEAD_SIZE = 16;
constexpr off_t STATE_AT = 16;
constexpr char WRITING = 'w';
constexpr char COMPLETE = 'c';
constexpr const char* SUFFIX = ".quarnix-journal";

using Block = std::array<unsigned char, HEADER_SIZE>;

struct Header {
    char state = WRITING;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t length = 0;
    std::uint32_t mode = 0;
    std::uint32_t ranges = 0;
    std::uint32_t crc = 0;
};

void put(unsigned char* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get(const unsigned char* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

Block encode(const Header& header)
{
    Block block{};
    std::memcpy(block.data(), MAGIC, MAGIC_SIZE);
    block[STATE_AT] = static_cast<unsigned char>(header.state);
    put(&block[24], header.device, 8);
    put(&block[32], header.inode, 8);
    put(&block[40], header.length, 8);
    put(&block[48], header.mode, 4);
    put(&block[52], header.ranges, 4);
    put(&block[56], header.crc, 4);
    return block;
}

std::optional<Header> decode(const Block& block)
{
    if (std::memcmp(block.data(), MAGIC, MAGIC_SIZE) != 0)
        return std::nullopt;
    Header header;
    header.state = static_cast<char>(block[STATE_AT]);
    header.device = get(&block[24], 8);
    header.inode = get(&block[32], 8);
    header.length = get(&block[40], 8);
    header.mode = static_cast<std::uint32_t>(get(&block[48], 4));
    header.ranges = static_cast<std::uint32_t>(get(&block[52], 4));
    header.crc = static_cast<std::uint32_t>(get(&block[56], 4));
    return header;
}

bool sameFile(const Header& header, const struct stat& info)
{
    return header.device == static_cast<std::uint64_t>(info.st_dev) &&
           header.inode == static_cast<std::uint64_t>(info.st_ino);
}

// ---------------------------------------------------------------------------
// 2. Where a file's journals are
// ---------------------------------------------------------------------------

std::string besideJournal(const std::string& target)
{
    return directoryOf(target) + "/" + besideName(target, SUFFIX);
}

// In the cache folder the file's name would not do: many folders hold a
// file of that name. Its device and inode name it there.
std::string cacheJournal(const std::string& folder, const struct stat& info)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    return folder + name + SUFFIX;
}

// The places a journal of the file may be; the cache folder only when it
// is there already and private.
std::vector<std::string> journalPlaces(const std::string& target, const struct stat& info)
{
    std::vector<std::string> places{besideJournal(target)};
    if (const std::string cache = privateCacheFolder(false); !cache.empty())
        places.push_back(cacheJournal(cache, info));
    return places;
}

// ---------------------------------------------------------------------------
// 3. Reading a journal and putting its bytes back
// ---------------------------------------------------------------------------

// Reads exactly `length` bytes at `offset`; false at an error or the end.
bool readAllAt(int fd, void* buffer, std::size_t length, off_t offset)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, bytes + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::size_t CHUNK = 64 * 1024;

// Goes through the ranges of the journal open as `fd`, handing each chunk of
// old bytes to `chunk(offset in the file, bytes, count)`; checks that the
// ranges fill the journal exactly and match its CRC. False when they do not,
// or `chunk` said stop.
template <typename Chunk>
bool eachChunk(int fd, const Header& header, Chunk chunk)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t at = HEADER_SIZE;
    std::vector<unsigned char> buffer(CHUNK);
    for (std::uint32_t r = 0; r < header.ranges; ++r) {
        unsigned char head[RANGE_HEAD_SIZE];
        if (size - at < RANGE_HEAD_SIZE || !readAllAt(fd, head, sizeof head, static_cast<off_t>(at)))
            return false;
        crc = crc32(crc, head, sizeof head);
        at += RANGE_HEAD_SIZE;
        const std::uint64_t offset = get(head, 8);
        const std::uint64_t length = get(head + 8, 8);
        if (length > size - at)
            return false;
        for (std::uint64_t done = 0; done < length;) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, length - done));
            if (!readAllAt(fd, buffer.data(), count, static_cast<off_t>(at)))
                return false;
            crc = crc32(crc, buffer.data(), static_cast<uInt>(count));
            if (!chunk(offset + done, buffer.data(), count))
                return false;
            at += count;
            done += count;
        }
    }
    return at == size && crc == header.crc;
}

// Whether the ranges fill the journal exactly and match its CRC.
bool isWhole(int fd, const Header& header)
{
    return eachChunk(fd, header, [](std::uint64_t, const unsigned char*, std::size_t) { return true; });
}

bool readHeader(int fd, Header& header)
{
    Block block{};
    if (!readAllAt(fd, block.data(), block.size(), 0))
        return false;
    const std::optional<Header> decoded = decode(block);
    if (!decoded)
        return false;
    header = *decoded;
    return true;
}

// Writes the journal's old bytes back into `fd`, then its old length and
// mode, and flushes the file.
bool putBackFrom(int journal, const Header& header, int fd)
{
    const bool bytesBack = eachChunk(journal, header, [&](std::uint64_t offset, const unsigned char* bytes,
                                                          std::size_t count) {
        return writeAllAt(fd, bytes, count, static_cast<off_t>(offset));
    });
    if (!bytesBack || ftruncate(fd, static_cast<off_t>(header.length)) != 0)
        return false;
    struct stat now {};
    if (fstat(fd, &now) != 0 || ((now.st_mode & 07777) != header.mode && fchmod(fd, header.mode) != 0))
        return false;
    return fsync(fd) == 0;
}

// A journal at `path` that is a regular file of the user's own, open and
// locked without waiting for a save that holds it: -1 otherwise. `header`
// is its header; one cut short before its header was whole reads as a
// journal still being written.
int openJournal(const std::string& path, Header& header)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                      flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ours && static_cast<std::size_t>(info.st_size) < HEADER_SIZE) {
        header = Header{};
        return fd;
    }
    if (!ours || !readHeader(fd, header)) {
        close(fd);
        return -1;
    }
    return fd;
}

void removeJournal(const std::string& path)
{
    if (unlink(path.c_str()) == 0)
        syncDirectory(directoryOf(path));
}

// Whether the file ends where its size says: nothing can be read there.
SaveJournal::Start endsAtItsSize(int fd, const struct stat& info)
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = pread(fd, &byte, 1, info.st_size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SaveJournal::Start::Failed;
        return n == 0 ? SaveJournal::Start::Kept : SaveJournal::Start::Untrue;
    }
}

Header headerOf(const struct stat& info, std::size_t ranges)
{
    Header header;
    header.device = static_cast<std::uint64_t>(info.st_dev);
    header.inode = static_cast<std::uint64_t>(info.st_ino);
    header.length = static_cast<std::uint64_t>(info.st_size);
    header.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    header.ranges = static_cast<std::uint32_t>(ranges);
    return header;
}

}  // namespace

// ---------------------------------------------------------------------------
// 4. SaveJournal
// ---------------------------------------------------------------------------

SaveJournal::SaveJournal(int fd, std::string path, std::string folder)
    : fd_(fd), path_(std::move(path)), folder_(std::move(folder))
{
}

SaveJournal::SaveJournal(SaveJournal&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), folder_(std::move(other.folder_)), file_(other.file_),
      info_(other.info_), ranges_(std::move(other.ranges_)), offsets_(std::move(other.offsets_)),
      range_(other.range_), headWritten_(other.headWritten_), copied_(other.copied_), at_(other.at_),
      bytesCopied_(other.bytesCopied_), crc_(other.crc_)
{
    other.fd_ = -1;
}

SaveJournal::~SaveJournal()
{
    if (fd_ >= 0)
        close(fd_);
}

SaveJournal::Start SaveJournal::begin(const std::string& target, int fd, const struct stat& info,
                                      const std::vector<ByteRange>& ranges, std::optional<SaveJournal>& journal)
{
    Start started = start(target, fd, info, ranges, journal);
    for (bool done = false; started == Start::Kept && !done;)
        started = journal->copy(UINT64_MAX, done);
    if (started == Start::Kept)
        started = journal->complete();
    if (started != Start::Kept)
        journal.reset();
    return started;
}

// Beside the file first; in the cache folder when the file's folder takes
// no new file. A journal of that name that cannot go (another save of the
// file runs, or it is not the user's) stops the save: two saves of one file
// at once would write over each other. The header goes first, so that a
// journal cut short while it is written is known as one at the next open,
// and removed.
SaveJournal::Start SaveJournal::start(const std::string& target, int fd, const struct stat& info,
                                      const std::vector<ByteRange>& ranges, std::optional<SaveJournal>& journal)
{
    std::string folder = directoryOf(target);
    std::string path = besideJournal(target);
    int made = createSaveFile(path, 0600);
    if (made < 0 && errno == EEXIST)
        return Start::Failed;
    if (made < 0) {
        folder = privateCacheFolder(true);
        if (folder.empty())
            return Start::NoPlace;
        path = cacheJournal(folder, info);
        made = createSaveFile(path, 0600);
        if (made < 0)
            return Start::Failed;
    }
    SaveJournal opened(made, path, folder);
    opened.file_ = fd;
    opened.info_ = info;
    opened.ranges_ = ranges;
    std::uint64_t offset = HEADER_SIZE;
    for (const ByteRange& range : ranges) {
        opened.offsets_.push_back(offset + RANGE_HEAD_SIZE);
        offset += RANGE_HEAD_SIZE + range.length;
    }
    opened.crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    const Block started = encode(headerOf(info, ranges.size()));
    if (!writeAllAt(made, started.data(), started.size(), 0)) {
        unlink(path.c_str());
        return Start::Failed;
    }
    opened.at_ = HEADER_SIZE;
    journal.emplace(std::move(opened));
    return Start::Kept;
}

SaveJournal::Start SaveJournal::failed(Start why)
{
    unlink(path_.c_str());
    return why;
}

// Each range is its offset and length, then the old bytes there.
SaveJournal::Start SaveJournal::copy(std::uint64_t budget, bool& done)
{
    std::vector<unsigned char> buffer(CHUNK);
    std::uint64_t spent = 0;
    while (range_ < ranges_.size()) {
        const ByteRange& range = ranges_[range_];
        if (!headWritten_) {
            unsigned char head[RANGE_HEAD_SIZE];
            put(head, range.offset, 8);
            put(head + 8, range.length, 8);
            if (!writeAllAt(fd_, head, sizeof head, static_cast<off_t>(at_)))
                return failed(Start::Failed);
            crc_ = static_cast<std::uint32_t>(crc32(crc_, head, sizeof head));
            at_ += RANGE_HEAD_SIZE;
            headWritten_ = true;
        }
        while (copied_ < range.length) {
            if (spent >= budget) {
                done = false;
                return Start::Kept;
            }
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, range.length - copied_));
            const ssize_t n = pread(file_, buffer.data(), count, static_cast<off_t>(range.offset + copied_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed(Start::Failed);
            if (n == 0)
                return failed(Start::Untrue);
            const auto got = static_cast<std::size_t>(n);
            if (!writeAllAt(fd_, buffer.data(), got, static_cast<off_t>(at_)))
                return failed(Start::Failed);
            crc_ = static_cast<std::uint32_t>(crc32(crc_, buffer.data(), static_cast<uInt>(got)));
            at_ += got;
            copied_ += got;
            bytesCopied_ += got;
            spent += got;
        }
        ++range_;
        headWritten_ = false;
        copied_ = 0;
    }
    done = true;
    return Start::Kept;
}

// Flushed with its state "being written", its folder flushed, and only then
// marked complete and flushed again.
SaveJournal::Start SaveJournal::complete()
{
    if (const Start ends = endsAtItsSize(file_, info_); ends != Start::Kept)
        return failed(ends);
    Header header = headerOf(info_, ranges_.size());
    header.crc = crc_;
    const Block block = encode(header);
    if (!writeAllAt(fd_, block.data(), block.size(), 0) || fsync(fd_) != 0 || !syncDirectory(folder_))
        return failed(Start::Failed);
    const char state = COMPLETE;
    if (!writeAllAt(fd_, &state, 1, STATE_AT) || fsync(fd_) != 0)
        return failed(Start::Failed);
    return Start::Kept;
}

void SaveJournal::abandon() { unlink(path_.c_str()); }

void SaveJournal::finish() { removeJournal(path_); }

bool SaveJournal::putBack(int fd)
{
    Header header;
    if (!readHeader(fd_, header) || !putBackFrom(fd_, header, fd))
        return false;
    finish();
    return true;
}

// ---------------------------------------------------------------------------
// 5. Finding, restoring and removing journals
// ---------------------------------------------------------------------------

std::optional<std::string> findJournal(const std::string& target)
{
    struct stat info {};
    if (target.empty() || stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    for (const std::string& path : journalPlaces(target, info)) {
        Header header;
        const int fd = openJournal(path, header);
        if (fd < 0)
            continue;
        const bool complete = header.state == COMPLETE;
        const bool usable = complete && sameFile(header, info) && isWhole(fd, header);
        // Never completed: its save had not touched the file.
        if (header.state == WRITING)
            removeJournal(path);
        close(fd);
        if (usable)
            return path;
    }
    return std::nullopt;
}

bool restoreJournal(const std::string& target, const std::string& journal)
{
    Header header;
    const int from = openJournal(journal, header);
    if (from < 0)
        return false;
    // Checked whole before the first byte goes back: a damaged journal
    // must not put its damage into the file.
    const bool whole = header.state == COMPLETE && isWhole(from, header);
    const int fd = whole ? open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat info {};
    const bool restored = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && sameFile(header, info) &&
                          putBackFrom(from, header, fd);
    if (fd >= 0)
        close(fd);
    if (restored)
        removeJournal(journal);
    close(from);
    return restored;
}

void removeJournalsOf(const std::string& target, const struct stat& old)
{
    for (const std::string& path : journalPlaces(target, old)) {
        Header header;
        const int fd = openJournal(path, header);
        if (fd < 0)
            continue;
        if (sameFile(header, old))
            removeJournal(path);
        close(fd);
    }
}

}  // namespace pm::layer
