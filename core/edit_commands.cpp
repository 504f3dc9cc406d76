// The editing commands beyond typing: Delete of the selection, and the
// clipboard's copy, cut and paste.
//
// Index:
//   1. what the commands take: the selection or the byte under the cursor
//   2. a change of many bytes, kept as one step
//   3. copy: the bytes kept as a snapshot, their forms promised and made
//      only when another program pastes
//   4. paste: the program's own copy as pieces, another program's bytes or
//      text, over the bytes or between them
//   5. the commands
//
// A copy holds a snapshot of the document (O(1)) and the pieces of the
// range, never the bytes: a paste back into the same document puts in
// those pieces, so a copy and paste of any size costs its pieces. Into
// another document, and from another program, the bytes are made ready by
// a paste job (core/paste_job), on a worker thread when there are many.
#include "core/edit_commands.h"

#include "core/document.h"
#include "core/editing.h"
#include "core/hextext.h"
#include "core/paste_job.h"
#include "core/piece_change.h"
#include "core/selection.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "engine/snapshot.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

// What the program last put on the clipboard.
struct CopiedBytes {
    engine::Snapshot snapshot;  // the document as it was copied from
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    engine::Pieces pieces;      // [offset, offset + length) of that document
    bool sameDocument = true;   // the view's document is still the one they belong to
    CopyText text = CopyText::AsHex;
};

namespace {

// Larger copies stay inside the program: making their text for another
// program would hold both up for seconds, and take three times their size.
constexpr std::uint64_t OFFER_LIMIT = std::uint64_t{64} << 20;

void warningBeep()
{
    WinAlarm(HWND_DESKTOP, WA_ERROR);
}

ATOM octetStream()
{
    return WinAddAtom(WinQuerySystemAtomTable(), "application/octet-stream");
}

// ---------------------------------------------------------------------------
// 1. What the commands take
// ---------------------------------------------------------------------------

// The selection, or the byte under the cursor inside the document.
std::optional<ByteRange> bytesToTake()
{
    ViewState& vs = viewState;
    ByteRange range{};
    if (selectedRange(range))
        return range;
    std::uint64_t offset = 0;
    if (cellByte(cursorCell(), offset) && offset < vs.docLength)
        return ByteRange{offset, 1};
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. A change of many bytes (also the find's replacements)
// ---------------------------------------------------------------------------

BOOL changePieces(HWND hwnd, std::uint64_t offset, std::uint64_t eraseLength, std::span<const engine::Piece> pieces,
                  std::uint64_t cursorAt, ByteArea area)
{
    ViewState& vs = viewState;
    endTypingRun();
    std::optional<engine::EditRecord> record;
    try {
        record.emplace(vs.docBuffer->replacePieces(offset, eraseLength, pieces));
    } catch (const std::bad_alloc&) {
        errorBox(hwnd, "Speicherfehler");
        return FALSE;
    }
    const std::uint64_t before = vs.docLength;
    vs.docLength = vs.docBuffer->length();
    if (!recordChange(hwnd, std::move(*record), ChangeKind::Step))
        return FALSE;
    clearSelection(hwnd);
    if (vs.docLength != before) {
        computeAddressFormat();
        WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
    showByte(hwnd, std::min(cursorAt, vs.docLength), area);
    return TRUE;
}

namespace {

void deleteRange(HWND hwnd, const ByteRange& range)
{
    changePieces(hwnd, range.start, range.length, {}, range.start, cursorArea());
}

// ---------------------------------------------------------------------------
// 3. Copy
// ---------------------------------------------------------------------------

// Text in code page 437 as the clipboard holds it: NUL-terminated, so a
// zero byte is a blank, as the character area shows it.
void writeCharacters(BYTE* out, const BYTE* bytes, std::uint64_t length)
{
    for (std::uint64_t i = 0; i < length; ++i)
        out[i] = bytes[i] != 0 ? bytes[i] : ' ';
    out[length] = 0;
}

// "41 42 43": two digits a byte, a blank between two bytes.
void writeHexText(BYTE* out, const BYTE* bytes, std::uint64_t length)
{
    CHAR* p = reinterpret_cast<CHAR*>(out);
    for (std::uint64_t i = 0; i < length; ++i) {
        hexByteToText(bytes[i], p);
        p[2] = ' ';
        p += 3;
    }
    *(length != 0 ? p - 1 : p) = '\0';
}

// The copied bytes, read from the snapshot; nothing when a part of them
// cannot be read.
std::optional<std::vector<BYTE>> copiedContents(const CopiedBytes& copied)
{
    std::vector<BYTE> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(copied.length));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const engine::ReadResult read = copied.snapshot.read(copied.offset, bytes.data(), bytes.size());
    if (read.status != engine::ReadStatus::Ok || read.done != copied.length)
        return std::nullopt;
    return bytes;
}

void offerCopy(HWND hwnd, CopiedBytes* copied)
{
    ViewState& vs = viewState;
    if (!WinOpenClipbrd(vs.hab)) {
        delete copied;
        return;
    }
    // Emptying tells the owner of the copy before, which may be this window.
    WinEmptyClipbrd(vs.hab);
    delete vs.copied;
    vs.copied = copied;
    WinSetClipbrdOwner(vs.hab, hwnd);
    if (copied->length <= OFFER_LIMIT) {
        WinSetClipbrdData(vs.hab, 0, octetStream(), CFI_POINTER);
        WinSetClipbrdData(vs.hab, 0, CF_TEXT, CFI_POINTER);
    }
    WinCloseClipbrd(vs.hab);
}

// ---------------------------------------------------------------------------
// 4. Paste
// ---------------------------------------------------------------------------

// What another program put on the clipboard, in the document's store: its
// raw bytes, else its text, read as hexadecimal digits in the hexadecimal
// area when it is such. The clipboard stays open until the bytes are made,
// since its blocks are its own only while it is.
PreparedPaste otherProgramsBytes(HWND hwnd, ByteArea area)
{
    ViewState& vs = viewState;
    // Reading a large form from the desktop takes a while of its own: the
    // progress box shows half a second after the paste began.
    const auto begun = std::chrono::steady_clock::now();
    if (!WinOpenClipbrd(vs.hab))
        return {};
    struct Closer {
        HAB hab;
        ~Closer() { WinCloseClipbrd(hab); }
    } closer{vs.hab};
    // The program's own content (its owner this window) goes when another
    // program takes the clipboard, so only another program's is read on a
    // worker thread.
    const bool mayLeaveThread = WinQueryClipbrdOwner(vs.hab) == NULLHANDLE;
    if (const ULONG_PTR raw = WinQueryClipbrdData(vs.hab, octetStream()); raw != 0)
        return prepareClipboardPaste(hwnd, {reinterpret_cast<const BYTE*>(raw), clipboardBlockSize(raw)},
                                     PasteForm::Bytes, mayLeaveThread, begun);
    if (const ULONG_PTR text = WinQueryClipbrdData(vs.hab, CF_TEXT); text != 0)
        return prepareClipboardPaste(hwnd, {reinterpret_cast<const BYTE*>(text), clipboardBlockSize(text)},
                                     area == ByteArea::Hex ? PasteForm::HexText : PasteForm::Text, mayLeaveThread,
                                     begun);
    return {};
}

// The program's own copy for this document: its own pieces, or the bytes
// of a copy of another document put in its store.
PreparedPaste copiedBytes(HWND hwnd, const CopiedBytes& copied)
{
    if (copied.sameDocument)
        return {PasteOutcome::Ready, copied.pieces, copied.length};
    return prepareCopyPaste(hwnd, copied.snapshot, copied.offset, copied.length);
}

// Where a paste goes: the cursor's byte, and its area's fill for a gap
// between the document's end and a cursor past it, as typing fills it.
struct PastePlace {
    std::uint64_t offset;
    ByteArea area;
    BYTE fill;
};

std::optional<PastePlace> pastePlace()
{
    std::uint64_t offset = 0;
    if (!nearestByte(cursorCell(), offset))
        return std::nullopt;
    const ByteArea area = cursorArea();
    return PastePlace{offset, area, static_cast<BYTE>(area == ByteArea::Hex ? 0x00 : 0x20)};
}

// Over the bytes from the cursor on in overtype mode, before the cursor's
// byte in insert mode; past the end the gap is filled first. One step.
void pastePieces(HWND hwnd, const PastePlace& place, engine::Pieces pieces, std::uint64_t length)
{
    ViewState& vs = viewState;
    std::uint64_t at = place.offset;
    if (at > vs.docLength) {
        const std::vector<BYTE> gap(static_cast<std::size_t>(at - vs.docLength), place.fill);
        engine::Pieces filled = vs.docBuffer->store(gap);
        filled.insert(filled.end(), pieces.begin(), pieces.end());
        pieces = std::move(filled);
        length += gap.size();
        at = vs.docLength;
    }
    const std::uint64_t erase = vs.insertMode ? 0 : std::min(length, vs.docLength - at);
    changePieces(hwnd, at, erase, pieces, at + length, place.area);
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. The commands
// ---------------------------------------------------------------------------

BOOL hasBytesToTake()
{
    return bytesToTake().has_value();
}

void deleteBytes(HWND hwnd)
{
    ByteRange range{};
    if (viewState.docBuffer != nullptr && selectedRange(range))
        deleteRange(hwnd, range);
    else
        deleteByte(hwnd);
}

void copyBytes(HWND hwnd, CopyText text)
{
    ViewState& vs = viewState;
    const std::optional<ByteRange> range = bytesToTake();
    if (!range || vs.docBuffer == nullptr) {
        warningBeep();
        return;
    }
    endTypingRun();
    CopiedBytes* copied = new (std::nothrow) CopiedBytes();
    try {
        if (copied == nullptr)
            throw std::bad_alloc();
        copied->snapshot = vs.docBuffer->snapshot();
        copied->offset = range->start;
        copied->length = range->length;
        copied->pieces = vs.docBuffer->piecesOf(range->start, range->length);
    } catch (const std::bad_alloc&) {
        delete copied;
        errorBox(hwnd, "Speicherfehler");
        return;
    }
    copied->text = text == CopyText::AsHex || cursorArea() == ByteArea::Hex ? CopyText::AsHex : CopyText::AsArea;
    offerCopy(hwnd, copied);
}

void cutBytes(HWND hwnd)
{
    const std::optional<ByteRange> range = bytesToTake();
    if (!range) {
        warningBeep();
        return;
    }
    copyBytes(hwnd, CopyText::AsArea);
    deleteRange(hwnd, *range);
}

void pasteBytes(HWND hwnd)
{
    ViewState& vs = viewState;
    const std::optional<PastePlace> place = pastePlace();
    if (!place || vs.docBuffer == nullptr) {
        warningBeep();
        return;
    }
    try {
        // A copy of another document is read, and may be let go meanwhile.
        PreparedPaste prepared = vs.copied != nullptr && WinQueryClipbrdOwner(vs.hab) == hwnd
                                     ? copiedBytes(hwnd, *vs.copied)
                                     : otherProgramsBytes(hwnd, place->area);
        switch (prepared.outcome) {
        case PasteOutcome::Ready:
            pastePieces(hwnd, *place, std::move(prepared.pieces), prepared.length);
            break;
        case PasteOutcome::Empty:
            warningBeep();
            break;
        case PasteOutcome::Cancelled:
            break;
        case PasteOutcome::NoMemory:
            errorBox(hwnd, "Speicherfehler");
            break;
        case PasteOutcome::ReadFailed:
            errorBox(hwnd, "  cannot paste: a part of the copied bytes cannot be read");
            break;
        }
    } catch (const std::bad_alloc&) {
        errorBox(hwnd, "Speicherfehler");
    }
}

void renderCopied(HWND, ULONG format)
{
    ViewState& vs = viewState;
    const CopiedBytes* copied = vs.copied;
    if (copied == nullptr || (format != CF_TEXT && format != octetStream()))
        return;
    const std::optional<std::vector<BYTE>> bytes = copiedContents(*copied);
    if (!bytes)
        return;
    const std::uint64_t length = bytes->size();
    std::size_t size = static_cast<std::size_t>(length);
    if (format == CF_TEXT)
        size = copied->text == CopyText::AsHex ? static_cast<std::size_t>(std::max<std::uint64_t>(3 * length, 1))
                                                : static_cast<std::size_t>(length + 1);
    BYTE* block = newClipboardBlock(size);
    if (block == nullptr)
        return;
    if (format != CF_TEXT)
        std::memcpy(block, bytes->data(), bytes->size());
    else if (copied->text == CopyText::AsHex)
        writeHexText(block, bytes->data(), length);
    else
        writeCharacters(block, bytes->data(), length);
    if (!WinSetClipbrdData(vs.hab, reinterpret_cast<ULONG_PTR>(block), format, CFI_POINTER))
        freeClipboardBlock(block);
}

void copyGone()
{
    ViewState& vs = viewState;
    delete vs.copied;
    vs.copied = nullptr;
}

void documentLetGo()
{
    ViewState& vs = viewState;
    forgetHistory();
    if (vs.copied != nullptr)
        vs.copied->sameDocument = false;
}

void releaseEditing()
{
    forgetHistory();
    copyGone();
}
