// Keyboard editing: typed characters, VK_DELETE, VK_F2 and VK_F3.
//
// A typed character acts on the cursor cell: on the top row's address digits
// it jumps to another offset, on a digit or a character cell it overtypes
// the byte, and past the end of the document it grows the document to that
// byte. Every accepted character moves the cursor on by a posted key, so the
// next keystroke is handled only after the cursor has moved.
//
// Every change goes to the engine's document, which can refuse it for want
// of memory: the keystroke is then dropped with "Speicherfehler", and the
// document stays as it was.
//
// Index:
//   1. the byte a cell stands for; changes of the document
//   2. repaint rectangles
//   3. growth of the document
//   4. the cases of a typed character: the offset jump, a digit, a character
//   5. the keys: a typed character, VK_DELETE, VK_F2, VK_F3
#include "core/editing.h"

#include "core/cell_model.h"
#include "core/document.h"
#include "core/hextext.h"
#include "core/layout.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "shell/msgbox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace {

// --- 1. The byte of a cell, and changes -------------------------------------

void warningBeep()
{
    WinAlarm(HWND_DESKTOP, WA_ERROR);
}

void advance(HWND hwnd)
{
    postKey(hwnd, VK_RIGHT);
}

bool isHexDigit(USHORT ch)
{
    return ch <= 0xFF && hexDigitValue(ch) >= 0;
}

// The cell's byte offset, or -1 for a cell that is no digit or character.
std::int64_t exactByteOffset(const CursorCell& cell)
{
    ViewState& vs = viewState;
    std::int64_t inRow;
    if (cell.area == CellArea::Hex && cell.digitIndex != 2)
        inRow = LineFormat::byteAt(cell.group, cell.groupOffset);
    else if (cell.area == CellArea::Character)
        inRow = cell.column - static_cast<LONG>(vs.columnTable[vs.groupCount + 1]);
    else
        return -1;
    return static_cast<std::int64_t>(vs.topOffset) +
           static_cast<std::int64_t>(cell.row) * vs.bytesPerLine + inRow;
}

bool insideDocument(std::int64_t offset)
{
    ViewState& vs = viewState;
    return offset >= 0 && static_cast<std::uint64_t>(offset) < vs.docLength;
}

// Replaces `eraseLength` bytes at `offset` by `bytes` and keeps the change
// for undo, a typed byte in the run of typing. False, after the box, when
// there was no memory for it: nothing changed.
bool changeDocument(HWND hwnd, std::uint64_t offset, std::uint64_t eraseLength, std::span<const BYTE> bytes,
                    ChangeKind kind = ChangeKind::Typing)
{
    ViewState& vs = viewState;
    std::optional<engine::EditRecord> record;
    try {
        if (vs.docBuffer == nullptr)
            vs.docBuffer = new engine::Document();
        record.emplace(vs.docBuffer->replace(offset, eraseLength, bytes));
    } catch (const std::bad_alloc&) {
        errorBox(hwnd, "Speicherfehler");
        return false;
    }
    vs.docLength = vs.docBuffer->length();
    return recordChange(hwnd, std::move(*record), kind);
}

// --- 2. Repaint rectangles --------------------------------------------------

// The cursor's row from `fromColumn` to the right edge, so that both views
// of the changed byte are redrawn.
void repaintRowFrom(HWND hwnd, ULONG fromColumn)
{
    ViewState& vs = viewState;
    const RECTL strip = {static_cast<LONG>(fromColumn) * vs.charWidth, vs.cursorY - vs.descender, vs.clientWidth,
                         vs.cursorY + vs.charHeight + vs.descender};
    WinInvalidateRect(hwnd, &strip, FALSE);
}

// The cursor's row and every row below it, whose bytes all moved.
void repaintFromCursorRow(HWND hwnd)
{
    ViewState& vs = viewState;
    const RECTL below = {0, 0, vs.clientWidth, vs.cursorY + vs.charHeight + vs.descender};
    WinInvalidateRect(hwnd, &below, FALSE);
}

// The row that held the old last byte and every row below it; the whole
// client when no old byte lies at or after topOffset.
void repaintGrowth(HWND hwnd, std::uint64_t oldLength)
{
    ViewState& vs = viewState;
    const std::uint64_t top = vs.topOffset;
    const LONG row = oldLength > top ? static_cast<LONG>((oldLength - 1 - top) / vs.bytesPerLine) : 0;
    const RECTL band = {0, 0, vs.clientWidth, vs.clientHeight - row * vs.charHeight};
    WinInvalidateRect(hwnd, &band, FALSE);
}

// --- 3. Growth --------------------------------------------------------------

// Grows the document to end with `value` at `offset`, filling any gap with
// `fill`; `oldLength` receives the length before. On failure the user is
// told and the document keeps its old length: the keystroke is dropped.
bool growDocument(HWND hwnd, std::int64_t offset, BYTE fill, BYTE value, std::uint64_t& oldLength)
{
    ViewState& vs = viewState;
    oldLength = vs.docLength;
    const auto at = static_cast<std::uint64_t>(offset);
    std::vector<BYTE> bytes;
    try {
        bytes.assign(static_cast<std::size_t>(at - oldLength) + 1, fill);
    } catch (const std::bad_alloc&) {
        errorBox(hwnd, "Speicherfehler");
        return false;
    }
    bytes.back() = value;
    return changeDocument(hwnd, oldLength, 0, bytes);
}

// The offset the top row's address digits spell; all ones for a text that
// holds a non-digit, as hexTextToValue gives, so that it lies past the end.
std::uint64_t offsetTextValue(PCSZ text)
{
    std::uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        const LONG digit = hexDigitValue(static_cast<UCHAR>(*text));
        if (digit < 0)
            return ~std::uint64_t{0};
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// --- 4. The cases of a typed character --------------------------------------

// Overtypes one digit of the offset shown on the top row and jumps there.
// The typed character goes into the text as typed; the parse accepts both
// cases.
void jumpToOffset(HWND hwnd, const CursorCell& cell, USHORT ch)
{
    ViewState& vs = viewState;
    if (!isHexDigit(ch)) {
        warningBeep();
        return;
    }
    // The top offset as the offset column shows it: addressFormat's text,
    // in 64 bits.
    CHAR text[24];
    std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(vs.addressDigits),
                  static_cast<unsigned long long>(vs.topOffset));
    const auto index = static_cast<std::size_t>(cell.column - static_cast<LONG>(LineFormat::LEAD));
    if (index < std::strlen(text))
        text[index] = static_cast<CHAR>(ch);
    const std::uint64_t value = offsetTextValue(text);
    if (value >= vs.docLength) {
        warningBeep();
        return;
    }
    vs.topOffset = value;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    advance(hwnd);
}

// After a digit: on to the next cell, or with the digits that run on from a
// byte's low digit straight to the next byte's high digit (past the bar, or
// to the next row's first byte at the end of a row).
void advanceFromDigit(HWND hwnd, const CursorCell& cell)
{
    ViewState& vs = viewState;
    if (!vs.hexRunOn || cell.digitIndex != 1) {
        advance(hwnd);
        return;
    }
    const ULONG next = LineFormat::byteAt(cell.group, cell.groupOffset) + 1;
    if (next >= vs.bytesPerLine) {
        lineAdvance(hwnd, vs.columnTable[0]);
        return;
    }
    setCursorColumn(tableColumn(LineFormat::groupOf(next)) + static_cast<LONG>(LineFormat::offsetInGroup(next)));
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
}

// Insert mode, a digit on a byte's high digit: a new byte holding the digit
// goes in before it, and the cursor goes on to the new byte's low digit,
// which then overtypes as ever. The advance comes before the relayout, as
// for growth by a digit.
void insertHexDigit(HWND hwnd, std::uint64_t offset, USHORT ch)
{
    const auto value = static_cast<BYTE>(hexDigitValue(ch) << 4);
    if (!changeDocument(hwnd, offset, 0, {&value, 1}))
        return;
    advance(hwnd);
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    repaintFromCursorRow(hwnd);
}

// A digit on a byte's high or low digit. Growth posts VK_RIGHT before
// UM_RELAYOUT: the cursor steps on from the new byte before the relayout
// can put it back on the top row.
void typeHexDigit(HWND hwnd, const CursorCell& cell, USHORT ch)
{
    ViewState& vs = viewState;
    if (cell.digitIndex == 2) {
        advance(hwnd);
        return;
    }
    if (!isHexDigit(ch)) {
        if (ch == ' ')
            advance(hwnd);
        else
            warningBeep();
        return;
    }
    const std::int64_t offset = exactByteOffset(cell);
    CHAR text[3] = {'0', '0', '\0'};
    if (vs.insertMode && cell.digitIndex == 0 && insideDocument(offset)) {
        insertHexDigit(hwnd, static_cast<std::uint64_t>(offset), ch);
        return;
    }
    if (insideDocument(offset)) {
        // The other digit is the byte's: one that cannot be read cannot be
        // half overtyped.
        const auto at = static_cast<std::uint64_t>(offset);
        BYTE old = 0;
        if (const ULONG why = readDocumentBytes(at, &old, 1, nullptr); why != 0) {
            tellReadFailure(hwnd, why);
            return;
        }
        hexByteToText(old, text);
        text[cell.digitIndex] = static_cast<CHAR>(ch);
        const BYTE value = static_cast<BYTE>(hexTextToValue(text) & 0xFF);
        if (!changeDocument(hwnd, at, 1, {&value, 1}))
            return;
        repaintRowFrom(hwnd, vs.columnTable[cell.group]);
        advanceFromDigit(hwnd, cell);
        return;
    }
    text[cell.digitIndex] = static_cast<CHAR>(ch);
    std::uint64_t oldLength = 0;
    if (!growDocument(hwnd, offset, 0x00, static_cast<BYTE>(hexTextToValue(text) & 0xFF), oldLength))
        return;
    advanceFromDigit(hwnd, cell);
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    repaintGrowth(hwnd, oldLength);
}

// Any code is stored as it is, control characters and the blank included.
// Growth posts UM_RELAYOUT before VK_RIGHT, so a relayout that resizes the
// window resets the cursor first and the advance starts from there.
void typeCharacterCell(HWND hwnd, const CursorCell& cell, USHORT ch)
{
    ViewState& vs = viewState;
    const std::int64_t offset = exactByteOffset(cell);
    const auto value = static_cast<BYTE>(ch & 0xFF);
    if (vs.insertMode && insideDocument(offset)) {
        if (!changeDocument(hwnd, static_cast<std::uint64_t>(offset), 0, {&value, 1}))
            return;
        WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
        repaintFromCursorRow(hwnd);
        advance(hwnd);
        return;
    }
    if (insideDocument(offset)) {
        if (!changeDocument(hwnd, static_cast<std::uint64_t>(offset), 1, {&value, 1}))
            return;
        repaintRowFrom(hwnd, vs.columnTable[0]);
        advance(hwnd);
        return;
    }
    std::uint64_t oldLength = 0;
    if (!growDocument(hwnd, offset, 0x20, value, oldLength))
        return;
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    repaintGrowth(hwnd, oldLength);
    advance(hwnd);
}

}  // namespace

// --- 5. The keys ------------------------------------------------------------

void typeCharacter(HWND hwnd, USHORT ch)
{
    ViewState& vs = viewState;
    const CursorCell cell = cursorCell();
    const ULONG g = vs.groupCount;
    if (cell.row == 0 && cell.area == CellArea::Address)
        jumpToOffset(hwnd, cell, ch);
    else if (cell.area == CellArea::Hex)
        typeHexDigit(hwnd, cell, ch);
    else if (cell.area == CellArea::Character)
        typeCharacterCell(hwnd, cell, ch);
    else if (cell.column == vs.columnsPerLine - 1)
        lineAdvance(hwnd, vs.columnTable[g + 1]);
    else if (cell.area == CellArea::HexEnd)
        lineAdvance(hwnd, vs.columnTable[0]);
    else
        advance(hwnd);
}

// Every later byte moves down one place (the engine moves none of them);
// the layout stays as it is until the next relayout.
void deleteByte(HWND hwnd)
{
    const std::int64_t offset = exactByteOffset(cursorCell());
    if (!insideDocument(offset))
        return;
    if (!changeDocument(hwnd, static_cast<std::uint64_t>(offset), 1, {}, ChangeKind::Step))
        return;
    repaintFromCursorRow(hwnd);
}

// Insert mode shows in the status line; the cursor's cell stays.
void toggleInsertMode(HWND)
{
    ViewState& vs = viewState;
    vs.insertMode = !vs.insertMode;
}

// An empty fileName is posted all the same; the save reports it.
void saveKey(HWND hwnd)
{
    ViewState& vs = viewState;
    WinPostMsg(hwnd, UM_SAVEFILE, MPFROMP(vs.fileName), nullptr);
}

void closeKey(HWND hwnd)
{
    WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
}
