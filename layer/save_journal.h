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
// until the save is over.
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
    int fd_;
    std::string path_;
    std::string folder_;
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
