// The document: one heap block of bytes, read and written whole.
//
// Index:
//   1. address width of the offset column
//   2. titles and the file name field
//   3. questions, and the boxes of a failed save
//   4. loading (UM_LOADFILE), and a save that was cut short
//   5. New and the ASCII table
//   6. the operations: load, save, New, ASCII table
#include "core/document.h"

#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr ULONG EMPTY_BLOCK_SIZE = 100;
constexpr ULONG ASCII_TABLE_SIZE = 256;
// The length is 32 bits: a longer file would wrap to a shorter document
// that a later save would cut the file to.
constexpr std::size_t LARGEST_DOCUMENT = 0xFFFFFFFF;
// Room for the path of a save's journal, which lies beside a path of any
// length the system takes.
constexpr std::size_t JOURNAL_PATH_SIZE = 4096;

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
// write there. Such a document keeps no name, and Save says why it cannot
// save under it.
void rememberFileName(PCSZ path)
{
    ViewState& vs = viewState;
    if (path == vs.fileName)
        return;
    vs.fileNameTooLong = std::strlen(path) >= sizeof vs.fileName;
    if (vs.fileNameTooLong)
        vs.fileName[0] = '\0';
    else
        std::strcpy(vs.fileName, path);
}

void releaseDocument()
{
    ViewState& vs = viewState;
    std::free(vs.docBuffer);
    vs.docBuffer = nullptr;
    vs.docLength = 0;
}

// A new document block of `size` bytes, one that a load fills fastest. The
// heap gives its free memory back to the system after every new block,
// whether or not the block was had.
BYTE* allocateDocumentBlock(std::size_t size)
{
    BYTE* block = newFileBlock(size);
    malloc_trim(0);
    return block;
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

// Shows the new document under `title`, without a file name: Save then
// has nowhere to write, and Save As asks where.
void forgetFile(HWND hwnd, PCSZ title)
{
    ViewState& vs = viewState;
    setDocumentTitle(hwnd, title);
    vs.fileName[0] = '\0';
    vs.fileNameTooLong = FALSE;
    vs.modified = FALSE;
    vs.topOffset = 0;
    documentReplaced(hwnd);
}

// ---------------------------------------------------------------------------
// 3. Questions, and the boxes of a failed save
// ---------------------------------------------------------------------------

// A question of the program's own with Yes and No, No preselected: nothing
// is written over without a Yes.
bool askYesNo(HWND hwnd, const std::string& question)
{
    constexpr ULONG style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_MOVEABLE;
    return WinMessageBox(HWND_DESKTOP, hwnd, question.c_str(), APP_NAME, 0, style) == MBID_YES;
}

constexpr PCSZ PATH_TOO_LONG = "  cannot save File: its path is too long";

// The box of a save that failed, or nothing when the save worked.
std::string saveFailure(FileSave result)
{
    switch (result) {
    case FileSave::Saved:
    case FileSave::ReadOnly:
        return {};
    case FileSave::CannotOpen:
        return "  cannot save File";
    case FileSave::Failed:
        return "  Error saving File";
    case FileSave::PathTooLong:
        return PATH_TOO_LONG;
    case FileSave::SizeUntrue:
        return "  cannot save File: it holds more or fewer bytes than its size says";
    case FileSave::NoCopyPlace: {
        std::string text = "  cannot save File: no safe place for a copy of its old bytes";
        CHAR cache[CCHMAXPATH];
        if (queryUserCacheFolder(cache, sizeof cache))
            text += std::string("\n  (") + cache + " must be a folder of yours alone)";
        return text;
    }
    }
    return "  cannot save File";
}

// ---------------------------------------------------------------------------
// 4. Loading
// ---------------------------------------------------------------------------

// A save of this file in place that was cut short left its old bytes in a
// journal: the user decides whether they go back before the file is read.
// Without a Yes the file is read as it is, and the old bytes stay for the
// next open, until a save of the file makes them useless.
void offerInterruptedSave(HWND hwnd, PCSZ path)
{
    CHAR journal[JOURNAL_PATH_SIZE];
    if (!queryInterruptedSave(path, journal, sizeof journal))
        return;
    const std::string question =
        "  A save of " + std::string(path) + " was cut short.\n  Put back the bytes the file had before it?";
    if (askYesNo(hwnd, question) && !putBackInterruptedSave(path))
        errorBox(hwnd, ("  cannot put the old bytes back:\n  they stay in " + std::string(journal)).c_str());
}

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

// No block for the file: the old document is gone already, so the view shows
// an empty document without a name. Keeping the old name would let Save cut
// the old file to nothing.
void loadFailedForMemory(HWND hwnd)
{
    releaseDocument();
    viewState.loadedLength = 0;
    forgetFile(hwnd, "No Name");
    errorBox(hwnd, "  no memory");
}

// The document holds the whole file, which keeps its name.
void showLoadedFile(HWND hwnd, PCSZ path)
{
    ViewState& vs = viewState;
    setDocumentTitle(hwnd, path);
    rememberFileName(path);
    vs.modified = FALSE;
    vs.topOffset = 0;
    documentReplaced(hwnd);
}

// Only a load that got the file whole may keep the file's name: the bytes
// it did not get are not in the document, and a Save to that name would
// write over them.
void loadCameShort(HWND hwnd)
{
    forgetFile(hwnd, "No Name");
    errorBox(hwnd, "  Error reading File");
}

// A file whose size says 0 may hold bytes all the same (the files of /proc
// do): it is read to its end, and the document is as long as what it held.
void readUnsizedDocument(HWND hwnd, PCSZ path, int fd)
{
    ViewState& vs = viewState;
    releaseDocument();
    vs.loadedLength = 0;
    setDocumentTitle(hwnd, "loading File...");
    BYTE* block = nullptr;
    std::size_t got = 0;
    const FileLoad end = loadUnsizedFileBytes(fd, EMPTY_BLOCK_SIZE, LARGEST_DOCUMENT, block, got);
    malloc_trim(0);
    if (end == FileLoad::NoMemory) {
        loadFailedForMemory(hwnd);
        return;
    }
    vs.docBuffer = block;
    vs.docLength = static_cast<ULONG>(got);
    vs.loadedLength = vs.docLength;
    if (end == FileLoad::Short)
        loadCameShort(hwnd);
    else
        showLoadedFile(hwnd, path);
}

// Reads the open file into a new block and makes it the document.
void readDocument(HWND hwnd, PCSZ path, int fd, const struct stat& info)
{
    ViewState& vs = viewState;
    if (info.st_size == 0) {
        readUnsizedDocument(hwnd, path, fd);
        return;
    }
    if (static_cast<unsigned long long>(info.st_size) > LARGEST_DOCUMENT) {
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

    std::size_t got = 0;
    const FileLoad end = loadFileBytes(fd, block, size, got);
    vs.loadedLength = static_cast<ULONG>(got);
    // The file whole, as long as it was when the load began and still is at
    // its end: the bytes not got stand as zeros in the block.
    if (end == FileLoad::Whole)
        showLoadedFile(hwnd, path);
    else
        loadCameShort(hwnd);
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

}  // namespace

// ---------------------------------------------------------------------------
// 6. The operations
// ---------------------------------------------------------------------------

void loadDocument(HWND hwnd, PCSZ path)
{
    offerInterruptedSave(hwnd, path);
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
    // Save of a document whose path was too long to keep as its name.
    if (path[0] == '\0' && vs.fileNameTooLong) {
        errorBox(hwnd, PATH_TOO_LONG);
        return;
    }
    FileSave result = saveFileBytes(path, vs.docBuffer, vs.docLength);
    // Only privileges let this process write over a file that its mode
    // keeps from being written: the user says so first.
    if (result == FileSave::ReadOnly &&
        askYesNo(hwnd, "  " + std::string(path) + " is read-only.\n  Save over it all the same?"))
        result = saveFileBytes(path, vs.docBuffer, vs.docLength, TRUE);
    if (result != FileSave::Saved) {
        if (const std::string failure = saveFailure(result); !failure.empty())
            errorBox(hwnd, failure.c_str());
        return;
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
