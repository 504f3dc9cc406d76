// The cursor cell model and the keyboard: WM_CHAR dispatch and navigation.
//
// Index:
//   1. the cell model: pixel position to row, column, area, byte offset
//   2. requests: posted keys, cursor moves, scrolls, repaints
//   3. the keys that are always taken (Backspace, Tab, Backtab, F2, F3, F8)
//   4. the plain and the Ctrl tables
//   5. the Enter rule, the line advance and the dispatch
//
// No key paints or moves the cursor itself: each changes cursorX, cursorY or
// topOffset and posts a request, so that a key posted by another key runs
// exactly like one from the keyboard and after everything posted before it.
#include "core/navigation.h"

#include "core/editing.h"
#include "core/layout.h"
#include "core/view_state.h"

#include <algorithm>
#include <cstdint>

// ---------------------------------------------------------------------------
// 1. The cell model
// ---------------------------------------------------------------------------
//
// Group starts come from the column table as it was last built, and the
// shape of a group from LineFormat: between a WM_SIZE that changes
// bytesPerLine and the UM_RELAYOUT that follows it, the keys still find the
// line the table was built for.

namespace {

LONG columnAt(LONG x)
{
    ViewState& vs = viewState;
    const LONG charWidth = vs.charWidth;
    return charWidth > 0 ? x / charWidth : 0;
}

LONG rowAt(LONG y)
{
    ViewState& vs = viewState;
    const LONG charHeight = vs.charHeight;
    const LONG clientHeight = vs.clientHeight;
    return charHeight > 0 ? (clientHeight - y) / charHeight - 1 : 0;
}

// Column table entry as a signed column, for comparisons with the cursor's.
LONG tableColumn(ULONG index)
{
    ViewState& vs = viewState;
    return static_cast<LONG>(vs.columnTable[index]);
}

// The group whose start is the last table entry (of 0 .. lastEntry) not
// right of the column; the column is at least columnTable[0].
ULONG groupAt(LONG column, ULONG lastEntry)
{
    ULONG k = 0;
    while (k < lastEntry && tableColumn(k + 1) <= column)
        ++k;
    return k;
}

LONG topRowY()
{
    ViewState& vs = viewState;
    return vs.clientHeight - vs.charHeight - vs.descender;
}

LONG bottomRowY()
{
    ViewState& vs = viewState;
    const LONG lines = vs.linesPerPage;
    return vs.clientHeight - lines * vs.charHeight - vs.descender;
}

ULONG pageBytes()
{
    ViewState& vs = viewState;
    return static_cast<ULONG>(static_cast<LONG>(vs.linesPerPage)) * vs.bytesPerLine;
}

// Offsets and lengths are unsigned 32-bit and reach 4 GiB - 1; a sum of an
// offset and a distance is taken in 64 bits so that it never wraps to the
// start of the document.
bool endsBefore(ULONG offset, ULONG distance, ULONG limit)
{
    return std::uint64_t{offset} + distance < limit;
}

// More of the document lies below the page shown.
bool documentBelowPage()
{
    ViewState& vs = viewState;
    return endsBefore(vs.topOffset, pageBytes(), vs.docLength);
}

}  // namespace

CursorCell cursorCell()
{
    ViewState& vs = viewState;
    const ULONG g = vs.groupCount;
    CursorCell cell{};
    cell.row = rowAt(vs.cursorY);
    cell.column = columnAt(vs.cursorX);
    cell.digitIndex = 2;
    const LONG column = cell.column;
    const LONG digits = static_cast<LONG>(vs.addressDigits);
    const LONG charStart = tableColumn(g + 1);
    const ULONG rowStart = vs.topOffset + static_cast<ULONG>(cell.row) * vs.bytesPerLine;

    if (column >= tableColumn(0) && column < tableColumn(g)) {
        cell.area = CellArea::Hex;
        cell.group = groupAt(column, g - 1);
        cell.groupOffset = static_cast<ULONG>(column - tableColumn(cell.group));
        cell.digitIndex = LineFormat::digitIndexAt(cell.groupOffset);
        if (cell.digitIndex != 2)
            cell.byteOffset = rowStart + LineFormat::byteAt(cell.group, cell.groupOffset);
    } else if (column >= charStart && column < charStart + static_cast<LONG>(vs.bytesPerLine)) {
        cell.area = CellArea::Character;
        cell.byteOffset = rowStart + static_cast<ULONG>(column - charStart);
    } else if (column == tableColumn(g)) {
        cell.area = CellArea::HexEnd;
    } else if (column == charStart + static_cast<LONG>(vs.bytesPerLine)) {
        cell.area = CellArea::Spare;
    } else if (column >= 1 && column <= digits) {
        cell.area = CellArea::Address;
    } else if (column > charStart) {
        cell.area = CellArea::Beyond;
    } else {
        cell.area = CellArea::Blank;
    }
    return cell;
}

// ---------------------------------------------------------------------------
// 2. Requests
// ---------------------------------------------------------------------------

void postKey(HWND hwnd, USHORT vk, USHORT extraFlags)
{
    WinPostMsg(hwnd, WM_CHAR, MPFROMCHARMSG1(static_cast<USHORT>(KC_VIRTUALKEY | extraFlags), 0, 0),
               MPFROM2SHORT(0, vk));
}

namespace {

void postCursorMove(HWND hwnd)
{
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
}

void postScroll(HWND hwnd, LONG dy)
{
    WinPostMsg(hwnd, UM_SCROLL, MPFROMLONG(static_cast<ULONG>(dy)), nullptr);
}

void repaintAll(HWND hwnd)
{
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void setCursorColumn(LONG column)
{
    ViewState& vs = viewState;
    vs.cursorX = column * vs.charWidth;
}

// ---------------------------------------------------------------------------
// 3. Keys taken whatever the modifiers
// ---------------------------------------------------------------------------

// Column 0 goes on at the end of the row above; the two posted keys run in
// order, so VK_UP scrolls from the top row just as it would on its own.
void backspaceKey(HWND hwnd)
{
    ViewState& vs = viewState;
    if (vs.cursorX != 0) {
        postKey(hwnd, VK_LEFT);
        return;
    }
    postKey(hwnd, VK_END);
    postKey(hwnd, VK_UP);
}

// Stops: the start of each group and the first character cell. The hex end
// column is no stop, so the last group tabs straight to the characters.
void tabKey(HWND hwnd)
{
    ViewState& vs = viewState;
    const ULONG g = vs.groupCount;
    const LONG column = columnAt(vs.cursorX);
    ULONG k = 0;
    while (k <= g + 1 && column >= tableColumn(k))
        ++k;
    if (k == g)
        k = g + 1;
    setCursorColumn(k <= g + 1 ? tableColumn(k) : vs.columnsPerLine - 1);
    postCursorMove(hwnd);
}

void backtabKey(HWND hwnd)
{
    ViewState& vs = viewState;
    const LONG g = static_cast<LONG>(vs.groupCount);
    const LONG column = columnAt(vs.cursorX);
    LONG k = g + 1;
    while (k >= 0 && tableColumn(static_cast<ULONG>(k)) >= column)
        --k;
    if (k == g)
        k = g - 1;
    setCursorColumn(k >= 0 ? tableColumn(static_cast<ULONG>(k)) : 0);
    postCursorMove(hwnd);
}

// Switches between a byte's digits and its character. The hex end column
// counts as the start of a group past the last, which puts the cursor on the
// spare column right after the characters.
void switchViewKey(HWND hwnd)
{
    ViewState& vs = viewState;
    const ULONG g = vs.groupCount;
    const LONG column = columnAt(vs.cursorX);
    const LONG charStart = tableColumn(g + 1);
    if (column >= tableColumn(0) && column <= tableColumn(g)) {
        const ULONG k = groupAt(column, g);
        const ULONG o = static_cast<ULONG>(column - tableColumn(k));
        if (LineFormat::digitIndexAt(o) == 2)
            return;
        setCursorColumn(charStart + static_cast<LONG>(LineFormat::byteAt(k, o)));
        postCursorMove(hwnd);
    } else if (column >= charStart && column < charStart + static_cast<LONG>(vs.bytesPerLine)) {
        const ULONG i = static_cast<ULONG>(column - charStart);
        setCursorColumn(tableColumn(LineFormat::groupOf(i)) + static_cast<LONG>(LineFormat::offsetInGroup(i)));
        postCursorMove(hwnd);
    }
}

BOOL alwaysTakenKey(HWND hwnd, USHORT vk)
{
    switch (vk) {
    case VK_BACKSPACE:
        backspaceKey(hwnd);
        return TRUE;
    case VK_TAB:
        tabKey(hwnd);
        return TRUE;
    case VK_BACKTAB:
        backtabKey(hwnd);
        return TRUE;
    case VK_F2:
        saveKey(hwnd);
        return TRUE;
    case VK_F3:
        closeKey(hwnd);
        return TRUE;
    case VK_F8:
        switchViewKey(hwnd);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// 4. The plain and the Ctrl tables
// ---------------------------------------------------------------------------

// At the right edge the cursor wraps to the first digit of the next row,
// whichever area it came from; the posted VK_DOWN decides whether that
// means a scroll.
void rightKey(HWND hwnd)
{
    ViewState& vs = viewState;
    if (vs.cursorX < vs.clientWidth - vs.charWidth) {
        vs.cursorX += vs.charWidth;
        postCursorMove(hwnd);
        return;
    }
    setCursorColumn(tableColumn(0));
    postKey(hwnd, VK_DOWN);
}

// One line back, from the top row: only while a whole line lies before it.
void scrollBack(HWND hwnd)
{
    ViewState& vs = viewState;
    if (vs.topOffset < vs.bytesPerLine)
        return;
    vs.topOffset -= vs.bytesPerLine;
    postScroll(hwnd, -vs.charHeight);
}

void upKey(HWND hwnd)
{
    ViewState& vs = viewState;
    if (vs.cursorY < topRowY()) {
        vs.cursorY += vs.charHeight;
        postCursorMove(hwnd);
    } else {
        scrollBack(hwnd);
    }
}

// Rows below the end of the document are reachable; only the scroll asks
// whether more of it lies below. The cursor move posted at the bottom is
// what lets a line advance settle the cursor on its new column.
void downKey(HWND hwnd)
{
    ViewState& vs = viewState;
    if (vs.cursorY >= bottomRowY() + vs.charHeight) {
        vs.cursorY -= vs.charHeight;
        postCursorMove(hwnd);
    } else if (documentBelowPage()) {
        vs.topOffset += vs.bytesPerLine;
        postScroll(hwnd, vs.charHeight);
    } else {
        postCursorMove(hwnd);
    }
}

void pageUpKey(HWND hwnd)
{
    ViewState& vs = viewState;
    if (vs.topOffset == 0)
        return;
    vs.topOffset = vs.topOffset > pageBytes() ? vs.topOffset - pageBytes() : 0;
    repaintAll(hwnd);
}

void pageDownKey(HWND hwnd)
{
    ViewState& vs = viewState;
    if (!documentBelowPage())
        return;
    vs.topOffset += pageBytes();
    repaintAll(hwnd);
}

void plainKey(HWND hwnd, USHORT vk)
{
    ViewState& vs = viewState;
    switch (vk) {
    case VK_LEFT:
        if (vs.cursorX > 0) {
            vs.cursorX -= vs.charWidth;
            postCursorMove(hwnd);
        }
        break;
    case VK_RIGHT:
        rightKey(hwnd);
        break;
    case VK_UP:
        upKey(hwnd);
        break;
    case VK_DOWN:
        downKey(hwnd);
        break;
    case VK_HOME:
        vs.cursorX = 0;
        postCursorMove(hwnd);
        break;
    case VK_END:
        setCursorColumn(columnAt(vs.clientWidth) - 1);
        postCursorMove(hwnd);
        break;
    case VK_PAGEUP:
        pageUpKey(hwnd);
        break;
    case VK_PAGEDOWN:
        pageDownKey(hwnd);
        break;
    case VK_DELETE:
        deleteByte(hwnd);
        break;
    default:
        break;
    }
}

// Puts the row holding the last byte on the bottom row while keeping the
// line grid (topOffset modulo bytesPerLine), or starts at 0 when the
// document does not fill the page from that grid. The distance is signed and
// taken in 64 bits: offsets reach 4 GiB - 1.
void viewEndKey(HWND hwnd)
{
    ViewState& vs = viewState;
    const std::int64_t perLine = vs.bytesPerLine;
    const std::int64_t lines = vs.linesPerPage;
    const std::int64_t top = vs.topOffset;
    const std::int64_t x = std::int64_t{vs.docLength} - 1 - top - (lines - 1) * perLine;
    std::int64_t q = x / perLine;
    if (x % perLine != 0 && x < 0)
        --q;
    vs.topOffset = static_cast<ULONG>(std::clamp<std::int64_t>(top + perLine * q, 0, 0xFFFFFFFF));
    repaintAll(hwnd);
}

void ctrlKey(HWND hwnd, USHORT vk)
{
    ViewState& vs = viewState;
    switch (vk) {
    case VK_PAGEUP:
        vs.cursorY = topRowY();
        postCursorMove(hwnd);
        break;
    case VK_PAGEDOWN:
        vs.cursorY = bottomRowY();
        postCursorMove(hwnd);
        break;
    case VK_HOME:
        vs.topOffset = 0;
        repaintAll(hwnd);
        break;
    case VK_END:
        viewEndKey(hwnd);
        break;
    case VK_UP:
        scrollBack(hwnd);
        break;
    case VK_DOWN:
        // On until the top row holds the last bytes; a document no longer
        // than one line never scrolls.
        if (endsBefore(vs.topOffset, vs.bytesPerLine, vs.docLength)) {
            vs.topOffset += vs.bytesPerLine;
            postScroll(hwnd, vs.charHeight);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// 5. The Enter rule, the line advance and the dispatch
// ---------------------------------------------------------------------------

// Enter goes to the start of the next row's area it was typed in; on the
// columns left of the hex area and before the characters it is an ordinary
// typed character.
BOOL enterKey(HWND hwnd)
{
    ViewState& vs = viewState;
    const ULONG g = vs.groupCount;
    const LONG column = columnAt(vs.cursorX);
    if (column >= tableColumn(0) && column <= tableColumn(g)) {
        lineAdvance(hwnd, vs.columnTable[0]);
        return TRUE;
    }
    if (column >= tableColumn(g + 1) && column <= vs.columnsPerLine - 1) {
        lineAdvance(hwnd, vs.columnTable[g + 1]);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// At the end of the document the bottom row has nothing below it to scroll
// to, so the posted Ctrl+VK_DOWN moves the view on by one line and the
// cursor ends on a fresh row past the end, where typing grows the document.
void lineAdvance(HWND hwnd, ULONG targetColumn)
{
    ViewState& vs = viewState;
    const LONG row = rowAt(vs.cursorY);
    setCursorColumn(static_cast<LONG>(targetColumn));
    postKey(hwnd, VK_DOWN);
    if (!documentBelowPage() && row == vs.linesPerPage - 1)
        postKey(hwnd, VK_DOWN, KC_CTRL);
}

// Repeat count and scan code are ignored: every message is one key press.
BOOL handleKey(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if (flags & (KC_KEYUP | KC_ALT))
        return TRUE;
    if (flags & KC_VIRTUALKEY) {
        if (alwaysTakenKey(hwnd, vk))
            return TRUE;
        if (!(flags & KC_CHAR)) {
            if (flags & KC_CTRL)
                ctrlKey(hwnd, vk);
            else
                plainKey(hwnd, vk);
            return FALSE;
        }
    }
    if (flags & KC_CHAR) {
        if ((flags & KC_VIRTUALKEY) && (vk == VK_NEWLINE || vk == VK_ENTER) && enterKey(hwnd))
            return TRUE;
        typeCharacter(hwnd, ch);
    }
    return FALSE;
}
