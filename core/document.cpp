// The document: one heap block of bytes, read and written whole.
//
// Index:
//   1. address width of the offset column
//   2. titles and the file name field
//   3. loading (UM_LOADFILE)
//   4. saving (UM_SAVEFILE): a new file renamed over the old one
//   5. New and the ASCII table
#include "core/document.h"

#include "core/view_state.h"
#include "shell/msgbox.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr ULONG EMPTY_BLOCK_SIZE = 100;
constexpr ULONG ASCII_TABLE_SIZE = 256;
// Blocks from this size on are given to the kernel's transparent huge pages:
// a load pays one page fault per 2 MiB instead of one per 4 KiB.
constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;

}  // namespace

// ---------------------------------------------------------------------------
// 1. Address width
// ---------------------------------------------------------------------------

// The offset column is as wide as the offset of the last line, so a document
// of exactly one line (or none) shows one digit.
void computeAddressFormat()
{
    ViewState& vs = viewState;
    assert(vs.bytesPerLine != 0 && "the layout has not been set up");
    vs.lastLineIndex = vs.docLength / vs.bytesPerLine;
    if (vs.lastLineIndex != 0 && vs.docLength % vs.bytesPerLine == 0)
        vs.lastLineIndex -= 1;
    CHAR digits[16];
    const ULONG lastOffset = vs.lastLineIndex * vs.bytesPerLine;
    vs.addressDigits = static_cast<ULONG>(std::snprintf(digits, sizeof digits, "%X", lastOffset));
    std::snprintf(vs.addressFormat, sizeof vs.addressFormat, "%%0%dX", static_cast<int>(vs.addressDigits));
}

// ---------------------------------------------------------------------------
// 2. Titles and the file name
// ---------------------------------------------------------------------------

// The title holds the whole path, however long, so it is built on the heap.
void setDocumentTitle(HWND hwnd, PCSZ second)
{
    const std::string title = std::string(APP_NAME) + " - " + second;
    WinSetWindowText(WinQueryWindow(hwnd, QW_PARENT), title.c_str());
}

namespace {

// fileName holds 259 characters. A longer path (possible only from the
// command line) is not cut: a cut path names another file, and Save would
// write there. Such a document keeps no name, so Save asks for one.
void rememberFileName(PCSZ path)
{
    ViewState& vs = viewState;
    if (path == vs.fileName)
        return;
    if (std::strlen(path) < sizeof vs.fileName)
        std::strcpy(vs.fileName, path);
    else
        vs.fileName[0] = '\0';
}

void releaseDocument()
{
    ViewState& vs = viewState;
    std::free(vs.docBuffer);
    vs.docBuffer = nullptr;
    vs.docLength = 0;
}

// A new document block of `size` bytes. The heap gives its free memory back
// to the system after every new block, whether or not the block was had.
BYTE* allocateDocumentBlock(std::size_t size)
{
    void* block = std::malloc(size);
    malloc_trim(0);
    if (block != nullptr && size >= 4 * HUGE_PAGE_SIZE) {
        // Only whole huge pages inside the block can be backed by them.
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t first = (begin + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
        const std::uintptr_t last = (begin + size) & ~(HUGE_PAGE_SIZE - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    return static_cast<BYTE*>(block);
}

// Shows the document as replaced: the layout follows the new length and the
// whole client is repainted.
void documentReplaced(HWND hwnd)
{
    computeAddressFormat();
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void setBusy(HWND hwnd, BOOL busy)
{
    ViewState& vs = viewState;
    vs.busy = busy;
    WinSendMsg(hwnd, WM_MOUSEMOVE, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// 3. Loading
// ---------------------------------------------------------------------------

// Opens `path` for reading only when it is a regular file. O_NONBLOCK keeps a
// FIFO from blocking the open until a writer appears.
int openRegularFile(PCSZ path, struct stat& info)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

enum class ReadEnd { Complete, EndOfFile, Error };

// Reads up to `length` bytes, going on after interrupted and short reads.
ReadEnd readWhole(int fd, BYTE* block, ULONG length, ULONG& got)
{
    got = 0;
    while (got < length) {
        const ssize_t n = read(fd, block + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadEnd::Error;
        if (n == 0)
            return ReadEnd::EndOfFile;
        got += static_cast<ULONG>(n);
    }
    return ReadEnd::Complete;
}

// No block for the file: the old document is gone already, so the view shows
// an empty document without a name. Keeping the old name would let Save cut
// the old file to nothing.
void loadFailedForMemory(HWND hwnd)
{
    ViewState& vs = viewState;
    releaseDocument();
    vs.loadedLength = 0;
    vs.fileName[0] = '\0';
    vs.modified = FALSE;
    vs.topOffset = 0;
    setDocumentTitle(hwnd, "No Name");
    documentReplaced(hwnd);
    errorBox(hwnd, "  no memory");
}

// Reads the open file into a new block and makes it the document.
void readDocument(HWND hwnd, PCSZ path, int fd, const struct stat& info)
{
    ViewState& vs = viewState;
    // The length is 32 bits: a file of 4 GiB or more would wrap to a shorter
    // document that a later save would cut the file to.
    if (static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFull) {
        loadFailedForMemory(hwnd);
        return;
    }
    const ULONG size = static_cast<ULONG>(info.st_size);
    releaseDocument();
    BYTE* block = allocateDocumentBlock(size != 0 ? size : EMPTY_BLOCK_SIZE);
    if (block == nullptr) {
        loadFailedForMemory(hwnd);
        return;
    }
    vs.docBuffer = block;
    vs.docLength = size;
    vs.loadedLength = 0;
    setDocumentTitle(hwnd, "loading File...");

    const ReadEnd end = readWhole(fd, block, size, vs.loadedLength);
    // Bytes the read did not reach read as zeros, never as old heap contents.
    std::memset(block + vs.loadedLength, 0, size - vs.loadedLength);
    if (end == ReadEnd::Error)
        errorBox(hwnd, "  Error reading File");

    setDocumentTitle(hwnd, path);
    rememberFileName(path);
    vs.modified = FALSE;
    vs.topOffset = 0;
    documentReplaced(hwnd);
}

// ---------------------------------------------------------------------------
// 4. Saving
// ---------------------------------------------------------------------------

// The file a save replaces: the target of a symbolic link, so that the link
// stays and its target gets the new bytes. Empty when there is none (an
// empty path, a dangling link).
std::string saveTarget(PCSZ path)
{
    struct stat info;
    if (path[0] == '\0')
        return {};
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return {};
    std::string target = resolved;
    std::free(resolved);
    return target;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The permission bits the saved file gets: the old file's, or those a newly
// created file would get.
bool savedFileMode(const std::string& target, mode_t& mode)
{
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return false;
        mode = info.st_mode & 07777;
        return true;
    }
    if (errno != ENOENT)
        return false;
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
    return true;
}

bool writeWhole(int fd, const BYTE* bytes, ULONG length)
{
    ULONG done = 0;
    while (done < length) {
        const ssize_t n = write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<ULONG>(n);
    }
    return true;
}

bool syncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

enum class SaveResult { Saved, CannotCreate, WriteFailed };

// Writes the document to a new file beside the target and renames it over the
// target only once every byte is on disk; on any failure the new file goes
// and the old one stays as it was.
SaveResult writeDocumentFile(PCSZ path)
{
    ViewState& vs = viewState;
    const std::string target = saveTarget(path);
    mode_t mode = 0;
    if (target.empty() || !savedFileMode(target, mode))
        return SaveResult::CannotCreate;
    const std::string directory = directoryOf(target);
    std::string temporary = directory + "/.quarnix-save-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return SaveResult::CannotCreate;

    bool written = fchmod(fd, mode) == 0 && writeWhole(fd, vs.docBuffer, vs.docLength) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return SaveResult::WriteFailed;
    }
    // The rename is durable only once the directory is on disk too.
    return syncDirectory(directory) ? SaveResult::Saved : SaveResult::WriteFailed;
}

// ---------------------------------------------------------------------------
// 5. New and ASCII table helpers
// ---------------------------------------------------------------------------

// Replaces the document by a new block of `size` bytes; on failure the
// document is empty without a block and the box says so.
BYTE* replaceBlock(HWND hwnd, ULONG size)
{
    ViewState& vs = viewState;
    releaseDocument();
    BYTE* block = allocateDocumentBlock(size);
    vs.docBuffer = block;
    vs.loadedLength = 0;
    if (block == nullptr)
        errorBox(hwnd, "no mem");
    return block;
}

void forgetFile(HWND hwnd, PCSZ title)
{
    ViewState& vs = viewState;
    setDocumentTitle(hwnd, title);
    vs.fileName[0] = '\0';
    vs.modified = FALSE;
    vs.topOffset = 0;
    documentReplaced(hwnd);
}

}  // namespace

void loadDocument(HWND hwnd, PCSZ path)
{
    setBusy(hwnd, TRUE);
    struct stat info;
    const int fd = openRegularFile(path, info);
    if (fd < 0) {
        errorBox(hwnd, "  cannot open file");
    } else {
        readDocument(hwnd, path, fd, info);
        close(fd);
    }
    setBusy(hwnd, FALSE);
}

void saveDocument(HWND hwnd, PCSZ path)
{
    ViewState& vs = viewState;
    switch (writeDocumentFile(path)) {
    case SaveResult::CannotCreate:
        errorBox(hwnd, "  cannot save File");
        return;
    case SaveResult::WriteFailed:
        errorBox(hwnd, "  Error saving File");
        return;
    case SaveResult::Saved:
        break;
    }
    infoBox(hwnd, "  saved  %s", path);
    rememberFileName(path);
    setDocumentTitle(hwnd, path);
    vs.modified = FALSE;
}

void newDocument(HWND hwnd)
{
    ViewState& vs = viewState;
    replaceBlock(hwnd, EMPTY_BLOCK_SIZE);
    vs.docLength = 0;
    forgetFile(hwnd, "No Name");
    // The cursor goes to the first digit of the top line.
    vs.cursorX = static_cast<LONG>(vs.columnTable[0]) * vs.charWidth;
    vs.cursorY = vs.clientHeight - vs.charHeight - vs.descender;
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
}

void loadAsciiTable(HWND hwnd)
{
    ViewState& vs = viewState;
    BYTE* block = replaceBlock(hwnd, ASCII_TABLE_SIZE);
    if (block != nullptr) {
        for (ULONG i = 0; i < ASCII_TABLE_SIZE; ++i)
            block[i] = static_cast<BYTE>(i);
        vs.loadedLength = ASCII_TABLE_SIZE;
    }
    vs.docLength = vs.loadedLength;
    forgetFile(hwnd, "ASCII Table");
}
