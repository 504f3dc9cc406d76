// The document: the engine's document of the view, replaced whole by a
// load, New or the ASCII table, and saved through the layer's save.
//
// A file up to wholeReadLimit is read whole; a larger one is referenced:
// the engine reads its bytes as they are shown. Either way the document
// keeps what the file was when it was read, and a save over a file another
// program has changed since asks first.
//
// Index:
//   1. address width of the offset column
//   2. titles and the file name field
//   3. questions, and the boxes of a failed save
//   4. loading (UM_LOADFILE), and a save that was cut short
//   5. saving: the document as the save's contents, the save as long work
//      (core/long_work), the file watched
//   6. New and the ASCII table
//   7. the operations: load, save, New, ASCII table
#include "core/document.h"

#include "core/edit_commands.h"
#include "core/long_work.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "engine/open.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

constexpr ULONG ASCII_TABLE_SIZE = 256;
// Room for the path of a save's journal, which lies beside a path of any
// length the system takes.
constexpr std::size_t JOURNAL_PATH_SIZE = 4096;
// A whole read of this many bytes takes long enough to be seen (some 20 ms
// at the least), so the window is shown as it stands before it starts:
// until then the device may still hold what the program presented, the
// wait pointer among it. A shorter read is over before anyone could see
// the difference.
constexpr std::uint64_t LOAD_SEEN = std::uint64_t{128} << 20;

}  // namespace

// ---------------------------------------------------------------------------
// 1. Address width
// ---------------------------------------------------------------------------

// The offset column is as wide as the offset of the last line, so a document
// of exactly one line (or none) shows one digit, and one past 4 GiB nine or
// more.
void computeAddressFormat()
{
    ViewState& vs = viewState;
    assert(vs.bytesPerLine != 0 && "the layout has not been set up");
    vs.lastLineIndex = vs.docLength / vs.bytesPerLine;
    if (vs.lastLineIndex != 0 && vs.docLength % vs.bytesPerLine == 0)
        vs.lastLineIndex -= 1;
    CHAR digits[24];
    const std::uint64_t lastOffset = vs.lastLineIndex * vs.bytesPerLine;
    vs.addressDigits = static_cast<ULONG>(
        std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(lastOffset)));
    std::snprintf(vs.addressFormat, sizeof vs.addressFormat, "%%0%dX", static_cast<int>(vs.addressDigits));
}

std::uint64_t documentWholeReadBound() { return engine::wholeReadBound(); }

// The old document goes, and with it what painting had told of its file;
// docLength is the replacement's to set.
void releaseDocument()
{
    ViewState& vs = viewState;
    documentLetGo();
    delete vs.docBuffer;
    vs.docBuffer = nullptr;
    vs.readFailing = FALSE;
    vs.fileChangeTold = FALSE;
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

// Makes `document` the view's; false when there is no memory to hold it.
bool takeDocument(engine::Document&& document)
{
    ViewState& vs = viewState;
    vs.docBuffer = new (std::nothrow) engine::Document(std::move(document));
    vs.docLength = vs.docBuffer != nullptr ? vs.docBuffer->length() : 0;
    return vs.docBuffer != nullptr;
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

// The box of a save that failed, or nothing when the save worked or the
// user ended it.
std::string saveFailure(FileSave result)
{
    switch (result) {
    case FileSave::Saved:
    case FileSave::ReadOnly:
    case FileSave::Cancelled:
    case FileSave::Running:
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
    case FileSave::ReadFailed:
        return "  cannot save File: a part of the document cannot be read from the disk";
    case FileSave::Changed:
        return "  cannot save File: another program changed the file the document reads its bytes from";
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

// No memory for the file: the old document is gone already, so the view
// shows an empty document without a name. Keeping the old name would let
// Save cut the old file to nothing.
void loadFailedForMemory(HWND hwnd)
{
    releaseDocument();
    viewState.docLength = 0;
    viewState.loadedLength = 0;
    forgetFile(hwnd, "No Name");
    errorBox(hwnd, "  no memory");
}

// The document holds the whole file, or refers to it, and keeps its name.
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

// Reads the opened file into a new document, or makes one that refers to
// it. The title says that the file is being read once the memory for it is
// had; a long read shows the window as it stands first.
void readDocument(HWND hwnd, PCSZ path, engine::OpenedFile file)
{
    ViewState& vs = viewState;
    releaseDocument();
    vs.docLength = 0;
    vs.loadedLength = 0;
    engine::LoadOptions options;
    options.wholeReadLimit = vs.wholeReadLimit;
    options.beforeReading = [hwnd](std::uint64_t wholeBytes) {
        setDocumentTitle(hwnd, "loading File...");
        if (wholeBytes >= LOAD_SEEN)
            showBeforeLongWork();
    };
    engine::Loaded loaded = engine::loadFile(std::move(file), options);
    malloc_trim(0);
    if (loaded.status == engine::LoadStatus::NoMemory || !takeDocument(std::move(loaded.document))) {
        loadFailedForMemory(hwnd);
        return;
    }
    // A referenced file is the document's in full; its bytes are read as
    // they are needed.
    vs.loadedLength = loaded.status == engine::LoadStatus::Referenced ? vs.docLength : loaded.got;
    if (loaded.status == engine::LoadStatus::Short)
        loadCameShort(hwnd);
    else
        showLoadedFile(hwnd, path);
}

// ---------------------------------------------------------------------------
// 5. Saving
// ---------------------------------------------------------------------------

engine::FileIdentity identityOf(const FileVersion& version)
{
    engine::FileIdentity identity;
    identity.device = static_cast<dev_t>(version.device);
    identity.inode = static_cast<ino_t>(version.inode);
    identity.size = version.size;
    identity.modified.tv_sec = static_cast<time_t>(version.modifiedSeconds);
    identity.modified.tv_nsec = static_cast<long>(version.modifiedNanoseconds);
    return identity;
}

SaveRead saveRead(engine::ReadStatus status)
{
    switch (status) {
    case engine::ReadStatus::Ok:
        return SaveRead::Ok;
    case engine::ReadStatus::Failed:
        return SaveRead::Failed;
    case engine::ReadStatus::Changed:
        break;
    }
    return SaveRead::Changed;
}

// The document as the layer's save asks for it: a snapshot's extents, so
// that the bytes of a referenced file are copied by the kernel; the changed
// ranges when the engine knows them; and the old bytes a save in place
// writes over, which the document keeps for the pieces that read them.
struct DocumentContents final : SaveContents {
    explicit DocumentContents(engine::Document* document)
        : document_(document), snapshot_(document != nullptr ? document->snapshot() : engine::Snapshot())
    {
    }

    std::uint64_t length() const override { return snapshot_.length(); }

    SaveRead spans(std::uint64_t from, std::uint64_t to, const std::function<bool(const SaveSpan&)>& take) override
    {
        return saveRead(snapshot_.forEachExtent(from, to, [&](const engine::Extent& extent) {
            return take(SaveSpan{extent.at, extent.length, extent.bytes, extent.fd, extent.fdOffset});
        }));
    }

    SaveRead verify() override { return saveRead(snapshot_.fileStatus()); }

    bool changedRanges(const FileVersion& now, std::vector<FileRange>& ranges) override
    {
        if (document_ == nullptr)
            return false;
        const std::optional<std::vector<engine::ByteRange>> changed = document_->changedRanges(identityOf(now));
        if (!changed)
            return false;
        for (const engine::ByteRange& range : *changed)
            ranges.push_back({range.offset, range.length});
        return true;
    }

    bool overwriting(const FileVersion& target, int journal, const OverwrittenSpan* spans, std::size_t count) override
    {
        if (document_ == nullptr)
            return true;
        std::vector<engine::OverwrittenRange> ranges;
        for (std::size_t i = 0; i < count; ++i)
            ranges.push_back({spans[i].at, spans[i].length, spans[i].journalOffset});
        return document_->keepOverwritten(identityOf(target), journal, ranges);
    }

private:
    engine::Document* document_;
    engine::Snapshot snapshot_;
};

// A save as long work: the layer's save job, a slice a step.
class SaveWork : public LongWork {
public:
    explicit SaveWork(FileSaveJob& job) : job_(job) {}
    bool step() override
    {
        result_ = job_.step();
        return result_ == FileSave::Running;
    }
    void cancel() override { job_.cancel(); }
    std::uint64_t bytesDone() const override { return job_.bytesDone(); }
    std::uint64_t bytesToDo() const override { return job_.bytesToDo(); }
    bool cancelled() const override { return result_ == FileSave::Cancelled; }
    FileSave result() const { return result_; }

private:
    FileSaveJob& job_;
    FileSave result_ = FileSave::Running;
};

// The save runs on a worker thread, so that a long one leaves the loop to
// paint and to take a Cancel.
FileSave saveOnWorker(HWND hwnd, FileSaveJob& job, PCSZ path)
{
    SaveWork work(job);
    runLongWork(hwnd, work, {"Saving", path, "written", "cancelled: the file goes back as it was"});
    return work.result();
}

FileSave runSave(HWND hwnd, PCSZ path, BOOL overReadOnly)
{
    ViewState& vs = viewState;
    DocumentContents contents(vs.docBuffer);
    FileSaveJob job(path, contents, overReadOnly);
    const FileSave result = saveOnWorker(hwnd, job, path);
    if (vs.docBuffer != nullptr) {
        if (result == FileSave::Saved)
            vs.docBuffer->saved(path, identityOf(job.savedVersion()));
        else
            vs.docBuffer->saveFailed();
    }
    return result;
}

// What a symbolic link at `path` names, for the question.
std::string linkTarget(PCSZ path)
{
    char target[CCHMAXPATH * 4];
    const ssize_t length = readlink(path, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string("another file");
}

// Before a save over the document's own file: another program may have
// changed it since it was read or last saved (another instance's save, an
// append), or put a symbolic link at its path. Nothing of that is written
// over without a Yes. A file that has gone is simply made anew.
bool mayWriteOver(HWND hwnd, PCSZ path)
{
    ViewState& vs = viewState;
    if (vs.docBuffer == nullptr || vs.fileName[0] == '\0' || std::strcmp(path, vs.fileName) != 0)
        return true;
    switch (vs.docBuffer->checkFile()) {
    case engine::FileChange::None:
    case engine::FileChange::Gone:
        return true;
    case engine::FileChange::Modified:
    case engine::FileChange::Truncated:
    case engine::FileChange::Replaced:
        return askYesNo(hwnd, "  " + std::string(path) +
                                  " was changed on disk since it was read or saved.\n  Save over it all the same?");
    case engine::FileChange::SymbolicLink:
        return askYesNo(hwnd, "  " + std::string(path) + " is now a symbolic link to " + linkTarget(path) +
                                  ".\n  Save through it all the same?");
    }
    return false;
}

// ---------------------------------------------------------------------------
// 6. New and the ASCII table
// ---------------------------------------------------------------------------

// A new empty document; none, with the box, when there is no memory for it.
void replaceByEmpty(HWND hwnd)
{
    ViewState& vs = viewState;
    releaseDocument();
    const bool made = takeDocument(engine::Document());
    malloc_trim(0);
    vs.loadedLength = 0;
    if (!made)
        errorBox(hwnd, "no mem");
}

}  // namespace

// ---------------------------------------------------------------------------
// 7. The operations
// ---------------------------------------------------------------------------

ULONG readDocumentBytes(std::uint64_t offset, BYTE* out, ULONG size, bool* unreadable)
{
    ViewState& vs = viewState;
    ULONG why = 0;
    for (ULONG done = 0; done < size;) {
        const engine::ReadResult read = vs.docBuffer->read(offset + done, out + done, size - done);
        done += static_cast<ULONG>(read.done);
        if (read.status == engine::ReadStatus::Ok) {
            // Only a document shorter than docLength stops early (a test's
            // shorter view): the rest is past its end.
            if (read.done == 0)
                break;
            continue;
        }
        if (why == 0)
            vs.unreadableAt = offset + done;
        why = read.status == engine::ReadStatus::Changed ? READ_CHANGED : READ_FAILED;
        const ULONG lost = static_cast<ULONG>(std::min<std::uint64_t>(std::max<std::uint64_t>(read.failedLength, 1),
                                                                       size - done));
        std::memset(out + done, 0, lost);
        if (unreadable != nullptr)
            std::fill(unreadable + done, unreadable + done + lost, true);
        done += lost;
    }
    return why;
}

void tellReadFailure(HWND hwnd, ULONG why)
{
    ViewState& vs = viewState;
    if (why == READ_CHANGED) {
        errorBox(hwnd, "  File changed by another program since it was read:\n"
                       "  its bytes can no longer be read, and show as ??");
        return;
    }
    CHAR text[120];
    std::snprintf(text, sizeof text, "  Error reading File at offset %llX:\n  what cannot be read shows as ??",
                  static_cast<unsigned long long>(vs.unreadableAt));
    errorBox(hwnd, text);
}

void loadDocument(HWND hwnd, PCSZ path)
{
    offerInterruptedSave(hwnd, path);
    setBusy(hwnd, TRUE);
    std::optional<engine::OpenedFile> file = engine::openFile(path);
    if (!file)
        errorBox(hwnd, "  cannot open file");
    else
        readDocument(hwnd, path, std::move(*file));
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
    if (!mayWriteOver(hwnd, path))
        return;
    FileSave result = runSave(hwnd, path, FALSE);
    // Only privileges let this process write over a file that its mode
    // keeps from being written: the user says so first.
    if (result == FileSave::ReadOnly &&
        askYesNo(hwnd, "  " + std::string(path) + " is read-only.\n  Save over it all the same?"))
        result = runSave(hwnd, path, TRUE);
    if (result != FileSave::Saved) {
        if (const std::string failure = saveFailure(result); !failure.empty())
            errorBox(hwnd, failure.c_str());
        return;
    }
    infoBox(hwnd, "  saved  %s", path);
    rememberFileName(path);
    setDocumentTitle(hwnd, path);
    documentSaved();
}

void newDocument(HWND hwnd)
{
    ViewState& vs = viewState;
    replaceByEmpty(hwnd);
    forgetFile(hwnd, "No Name");
    // The cursor goes to the first digit of the top line.
    vs.cursorX = static_cast<LONG>(vs.columnTable[0]) * vs.charWidth;
    vs.cursorY = vs.clientHeight - vs.charHeight - vs.descender;
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
}

void loadAsciiTable(HWND hwnd)
{
    ViewState& vs = viewState;
    replaceByEmpty(hwnd);
    if (vs.docBuffer != nullptr) {
        BYTE table[ASCII_TABLE_SIZE];
        for (ULONG i = 0; i < ASCII_TABLE_SIZE; ++i)
            table[i] = static_cast<BYTE>(i);
        try {
            vs.docBuffer->insert(0, table);
            vs.loadedLength = ASCII_TABLE_SIZE;
        } catch (const std::bad_alloc&) {
            releaseDocument();
            errorBox(hwnd, "no mem");
        }
    }
    vs.docLength = vs.loadedLength;
    forgetFile(hwnd, "ASCII Table");
}
