// The document: one heap block of bytes, read and written whole.
//
// Index:
//   1. address width of the offset column
//   2. titles and the file name field
//   3. loading (UM_LOADFILE)
//   4. New and the ASCII table
//   5. the operations: load, save, New, ASCII table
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
    vs.modified = FALSE;
    vs.topOffset = 0;
    documentReplaced(hwnd);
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

    std::size_t got = 0;
    const FileLoad end = loadFileBytes(fd, block, size, got);
    vs.loadedLength = static_cast<ULONG>(got);
    // Only a load that got the file whole, as long as it was when the load
    // began and still is at its end, may keep the file's name: the bytes it
    // did not get stand as zeros in the document, and a Save to that name
    // would write the zeros over them.
    if (end == FileLoad::Short) {
        forgetFile(hwnd, "No Name");
        errorBox(hwnd, "  Error reading File");
        return;
    }
    setDocumentTitle(hwnd, path);
    rememberFileName(path);
    vs.modified = FALSE;
    vs.topOffset = 0;
    documentReplaced(hwnd);
}

// ---------------------------------------------------------------------------
// 4. New and ASCII table helpers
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
// 5. The operations
// ---------------------------------------------------------------------------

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
    switch (saveFileBytes(path, vs.docBuffer, vs.docLength)) {
    case FileSave::CannotOpen:
        errorBox(hwnd, "  cannot save File");
        return;
    case FileSave::Failed:
        errorBox(hwnd, "  Error saving File");
        return;
    case FileSave::Saved:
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
