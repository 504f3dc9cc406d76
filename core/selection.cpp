// The selection, the placement of the cursor on a byte, and the mouse's
// drag that selects.
//
// Index:
//   1. the byte of a cell, and the byte a selection takes from it
//   2. the selection: its range, clearing, extending, selecting all
//   3. the cursor on a byte, the view scrolled to it
//   4. the mouse: press, drag and release
//
// The selection is a pair of byte offsets, the anchor and the end, both
// included; what is selected is the range between them that lies inside the
// document. A change of it repaints the client, which highlights it.
#include "core/selection.h"

#include "core/cursor.h"
#include "core/layout.h"
#include "core/navigation.h"
#include "core/undo.h"
#include "core/view_state.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// 1. Cells and bytes
// ---------------------------------------------------------------------------

void repaintAll(HWND hwnd)
{
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

std::uint64_t bytesPerLine()
{
    return viewState.bytesPerLine;
}

}  // namespace

BOOL byteInRow(LONG row, std::uint64_t inRow, std::uint64_t& offset)
{
    if (row < 0)
        return FALSE;
    offset = std::uint64_t{viewState.topOffset} + static_cast<std::uint64_t>(row) * bytesPerLine() + inRow;
    return TRUE;
}

BOOL cellByte(const CursorCell& cell, std::uint64_t& offset)
{
    ViewState& vs = viewState;
    if (cell.area == CellArea::Hex && cell.digitIndex != 2)
        return byteInRow(cell.row, LineFormat::byteAt(cell.group, cell.groupOffset), offset);
    if (cell.area == CellArea::Character)
        return byteInRow(cell.row, static_cast<std::uint64_t>(cell.column - tableColumn(vs.groupCount + 1)),
                         offset);
    return FALSE;
}

// A blank between two bytes, or the bar between two groups, stands before
// the next byte; the last group ends at its last digit, so its blanks all
// have a byte after them.
BOOL nearestByte(const CursorCell& cell, std::uint64_t& offset)
{
    if (cellByte(cell, offset))
        return TRUE;
    if (cell.area == CellArea::Hex) {
        const ULONG next = std::min<ULONG>(cell.groupOffset / LineFormat::BYTE_CELLS + 1, LineFormat::GROUP_BYTES);
        return byteInRow(cell.row, LineFormat::GROUP_BYTES * cell.group + next, offset);
    }
    if (cell.column < tableColumn(0))
        return byteInRow(cell.row, 0, offset);
    return byteInRow(cell.row, bytesPerLine() - 1, offset);
}

// ---------------------------------------------------------------------------
// 2. The selection
// ---------------------------------------------------------------------------

BOOL selectedRange(ByteRange& range)
{
    ViewState& vs = viewState;
    if (!vs.selecting)
        return FALSE;
    const std::uint64_t length = vs.docLength;
    const std::uint64_t first = std::min(vs.selectionAnchor, vs.selectionEnd);
    const std::uint64_t last = std::min(std::max(vs.selectionAnchor, vs.selectionEnd), length - 1);
    if (length == 0 || first > last)
        return FALSE;
    range = {first, last - first + 1};
    return TRUE;
}

void clearSelection(HWND hwnd)
{
    ViewState& vs = viewState;
    if (!vs.selecting)
        return;
    ByteRange shown{};
    const BOOL highlighted = selectedRange(shown);
    vs.selecting = FALSE;
    if (highlighted)
        repaintAll(hwnd);
}

void anchorSelectionAtCursor()
{
    ViewState& vs = viewState;
    if (vs.selecting)
        return;
    std::uint64_t offset = 0;
    if (!nearestByte(cursorCell(), offset))
        return;
    vs.selectionAnchor = offset;
    vs.selectionEnd = offset;
    vs.selecting = TRUE;
}

void extendSelectionToCursor(HWND hwnd)
{
    ViewState& vs = viewState;
    std::uint64_t offset = 0;
    if (!vs.selecting || !nearestByte(cursorCell(), offset) || offset == vs.selectionEnd)
        return;
    vs.selectionEnd = offset;
    repaintAll(hwnd);
}

void selectBytes(HWND hwnd, std::uint64_t start, std::uint64_t length)
{
    ViewState& vs = viewState;
    if (length == 0) {
        clearSelection(hwnd);
        return;
    }
    vs.selectionAnchor = start;
    vs.selectionEnd = start + length - 1;
    vs.selecting = TRUE;
    repaintAll(hwnd);
}

void selectAll(HWND hwnd)
{
    selectBytes(hwnd, 0, viewState.docLength);
}

// ---------------------------------------------------------------------------
// 3. The cursor on a byte
// ---------------------------------------------------------------------------

ByteArea cursorArea()
{
    ViewState& vs = viewState;
    return columnAt(vs.cursorX) >= tableColumn(vs.groupCount + 1) ? ByteArea::Character : ByteArea::Hex;
}

namespace {

// The first byte of the line that holds `offset` in the grid of topOffset;
// an offset before the grid's first line takes the grid of offset 0.
std::uint64_t lineStartOf(std::uint64_t offset)
{
    const std::uint64_t perLine = bytesPerLine();
    const std::uint64_t phase = std::uint64_t{viewState.topOffset} % perLine;
    return offset >= phase ? offset - (offset - phase) % perLine : offset - offset % perLine;
}

}  // namespace

// A byte above the view goes onto the top row, one below it onto the bottom
// row, so that a step just past the view scrolls by as little as it can.
void showByte(HWND hwnd, std::uint64_t offset, ByteArea area)
{
    ViewState& vs = viewState;
    const std::uint64_t perLine = bytesPerLine();
    const std::uint64_t lines = std::max<LONG>(vs.linesPerPage, 1);
    const std::uint64_t top = vs.topOffset;
    if (offset < top || offset >= top + lines * perLine) {
        const std::uint64_t line = lineStartOf(offset);
        const std::uint64_t phase = line % perLine;
        const std::uint64_t rowsAbove = offset < top ? 0 : std::min(lines - 1, (line - phase) / perLine);
        vs.topOffset = static_cast<decltype(vs.topOffset)>(line - rowsAbove * perLine);
        repaintAll(hwnd);
    }
    const std::uint64_t fromTop = offset - vs.topOffset;
    const auto row = static_cast<LONG>(fromTop / perLine);
    const auto inRow = static_cast<ULONG>(fromTop % perLine);
    const LONG column = area == ByteArea::Character
                            ? tableColumn(vs.groupCount + 1) + static_cast<LONG>(inRow)
                            : tableColumn(LineFormat::groupOf(inRow)) + static_cast<LONG>(LineFormat::offsetInGroup(inRow));
    setCursorColumn(column);
    vs.cursorY = vs.clientHeight - (row + 1) * vs.charHeight - vs.descender;
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// 4. The mouse
// ---------------------------------------------------------------------------

namespace {

USHORT keysHeld(MPARAM mp2)
{
    return SHORT2FROMMP(mp2);
}

// The band of the top row and of the bottom row of the page, for a pointer
// held above or below the client during a drag.
LONG topBandY()
{
    ViewState& vs = viewState;
    return vs.clientHeight - 1;
}

LONG bottomBandY()
{
    ViewState& vs = viewState;
    return vs.clientHeight - static_cast<LONG>(vs.linesPerPage) * vs.charHeight;
}

}  // namespace

// A press without the focus only gives the focus: the cursor stays, and no
// drag starts. A press outside every cell starts none either.
void pressButton(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    ViewState& vs = viewState;
    if (WinQueryFocus(HWND_DESKTOP) != hwnd)
        return;
    endTypingRun();
    if (keysHeld(mp2) & KC_SHIFT) {
        anchorSelectionAtCursor();
        if (!clickCell(hwnd, mp1))
            return;
        extendSelectionToCursor(hwnd);
    } else {
        clearSelection(hwnd);
        if (!clickCell(hwnd, mp1))
            return;
        std::uint64_t offset = 0;
        if (!nearestByte(cursorCell(), offset))
            return;
        vs.selectionAnchor = offset;
        vs.selectionEnd = offset;
    }
    vs.dragging = TRUE;
    WinSetCapture(HWND_DESKTOP, hwnd);
}

// The pointer drags the cursor over the cells, and the selection with it
// from the byte the press was on. Held above or below the client, it
// scrolls the view a line at each move; in the margin under the last row
// it stays on that row.
void dragPointer(HWND hwnd, MPARAM mp1)
{
    ViewState& vs = viewState;
    if (!vs.dragging || vs.charWidth <= 0 || vs.charHeight <= 0 || vs.linesPerPage <= 0)
        return;
    LONG x = std::clamp<LONG>(static_cast<SHORT>(SHORT1FROMMP(mp1)), 0, std::max(vs.clientWidth - 1, 0));
    LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    if (y > topBandY()) {
        ctrlMove(hwnd, VK_UP);
        y = topBandY();
    } else if (y < 0) {
        ctrlMove(hwnd, VK_DOWN);
        y = bottomBandY();
    } else if (y < bottomBandY()) {
        y = bottomBandY();
    }
    const LONG oldX = vs.cursorX;
    const LONG oldY = vs.cursorY;
    if (!pointToCursor(x, y))
        return;
    if (vs.cursorX != oldX || vs.cursorY != oldY)
        WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
    std::uint64_t offset = 0;
    if (!nearestByte(cursorCell(), offset) || (!vs.selecting && offset == vs.selectionAnchor))
        return;
    if (!vs.selecting) {
        vs.selecting = TRUE;
        vs.selectionEnd = vs.selectionAnchor;
    }
    extendSelectionToCursor(hwnd);
}

// The release ends the drag where the last move left it.
void releaseButton(HWND)
{
    ViewState& vs = viewState;
    if (!vs.dragging)
        return;
    vs.dragging = FALSE;
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}
