// The journal of a save in place: the old bytes of the ranges a save is
// about to write over, on disk before the first new byte, so that a save
// cut short (the process killed, the machine down) can be undone at the
// next open. Private to platform/.
//
// A journal lives beside its file (".NAME.quarnix-journal"), or in the
// cache folder when the file's folder takes no new file (named by the
// file's device and inode there), so that it is found again from the file.
// It holds the file's identity (device, inode), its old length and mode and
// the ranges, each an offset and the old bytes there; it is marked complete
// only once all of that is flushed, and it is locked for as long as its
// save runs. A journal that was never marked complete means the file was
// never touched.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pm::layer {

struct ByteRange {
    std::uint64_t offset;
    std::uint64_t length;
};

// The journal of one save, open and locked from before the file is touched
// until the save is over. It is written at once (begin), or a slice at a
// time (start, copy until done, complete), so that a save of much can let
// the message loop run between the slices.
class SaveJournal {
public:
    enum class Start {
        Kept,    // complete and flushed: the file may be written
        NoPlace, // the file's folder takes no new file, and the cache folder is none of the user's alone
        Untrue,  // the file does not hold the bytes its size says (a file of /proc, one growing)
        Failed,  // the journal could not be written
    };

    // Journals the old bytes of `ranges` of the file `target`, open as
    // `fd` and found as `info`. Nothing is left behind unless Kept.
    static Start begin(const std::string& target, int fd, const struct stat& info,
                       const std::vector<ByteRange>& ranges, std::optional<SaveJournal>& journal);

    // The same in slices. start makes the journal, Kept when it could;
    // copy goes on copying old bytes, about `budget` of them, and sets
    // `done` once all are in; complete then makes it whole, flushed and
    // marked complete. Each that fails has removed the journal (and the
    // object is then of no use). `fd` stays open while the journal is.
    static Start start(const std::string& target, int fd, const struct stat& info,
                       const std::vector<ByteRange>& ranges, std::optional<SaveJournal>& journal);
    Start copy(std::uint64_t budget, bool& done);
    Start complete();
    // A journal not yet complete goes: its save never touched the file.
    void abandon();

    // The journal's descriptor, open for reading, and where in it the old
    // bytes of range `index` (of those it was started with) begin.
    int descriptor() const { return fd_; }
    // The old bytes copied so far.
    std::uint64_t bytesCopied() const { return bytesCopied_; }
    std::uint64_t offsetOf(std::size_t index) const { return offsets_[index]; }

    // The new bytes and length are flushed: the journal goes.
    void finish();
    // Writing the new bytes failed: the old ones, the old length and mode
    // go back, flushed, and then the journal goes. False when they could
    // not: the journal stays, complete, for the next open to offer.
    bool putBack(int fd);

    SaveJournal(SaveJournal&& other) noexcept;
    SaveJournal& operator=(SaveJournal&&) = delete;
    ~SaveJournal();  // closes it (which unlocks it), wherever the save ended

private:
    SaveJournal(int fd, std::string path, std::string folder);
    Start failed(Start why);

    int fd_;
    std::string path_;
    std::string folder_;
    // While it is written: the file, its ranges, and how far the copy is.
    int file_ = -1;
    struct stat info_ {};
    std::vector<ByteRange> ranges_;
    std::vector<std::uint64_t> offsets_;  // of each range's old bytes in the journal
    std::size_t range_ = 0;
    bool headWritten_ = false;  // of ranges_[range_]
    std::uint64_t copied_ = 0;  // of ranges_[range_]
    std::uint64_t at_ = 0;      // where the next journal byte goes
    std::uint64_t bytesCopied_ = 0;
    std::uint32_t crc_ = 0;
};

// The complete journal of the file at `target` as it is now (the same
// device and inode), readable and the user's own, whose save is not running:
// its path. Journals of the file that were never completed are removed on
// the way. Nothing when there is none.
std::optional<std::string> findJournal(const std::string& target);

// Puts the old bytes of the journal at `journal` back into the file at
// `target`, flushes them and removes the journal. False when the journal
// no longer fits the file or the bytes could not all go back: then it stays.
bool restoreJournal(const std::string& target, const std::string& journal);

// After the file was replaced by another (a rename), the journals of the
// old one, found as `old`, describe nothing any more: they go.
void removeJournalsOf(const std::string& target, const struct stat& old);

}  // namespace pm::layer
