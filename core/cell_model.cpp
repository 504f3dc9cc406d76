// The cursor cell model, and the moves the navigation and the editing keys
// share.
#include "core/cell_model.h"

#include "core/layout.h"
#include "core/view_state.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------
//
// Group starts come from the column table as it was last built, and the
// shape of a group from LineFormat: between a WM_SIZE that changes
// bytesPerLine and the UM_RELAYOUT that follows it, the keys still find the
// line the table was built for.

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

LONG tableColumn(ULONG index)
{
    ViewState& vs = viewState;
    return static_cast<LONG>(vs.columnTable[index]);
}

ULONG groupAt(LONG column, ULONG lastEntry)
{
    ULONG k = 0;
    while (k < lastEntry && tableColumn(k + 1) <= column)
        ++k;
    return k;
}

void setCursorColumn(LONG column)
{
    ViewState& vs = viewState;
    vs.cursorX = column * vs.charWidth;
}

// The product is taken in 32 bits, as the line count is: a page is far
// below 4 GiB.
std::uint64_t pageBytes()
{
    ViewState& vs = viewState;
    return static_cast<ULONG>(static_cast<LONG>(vs.linesPerPage)) * vs.bytesPerLine;
}

bool endsBefore(std::uint64_t offset, std::uint64_t distance, std::uint64_t limit)
{
    return offset + distance < limit;
}

bool documentBelowPage()
{
    ViewState& vs = viewState;
    return endsBefore(vs.topOffset, pageBytes(), vs.docLength);
}

CursorCell cursorCell()
{
    ViewState& vs = viewState;
    const ULONG g = vs.groupCount;
    CursorCell cell{};
    cell.row = rowAt(vs.cursorY);
    cell.column = columnAt(vs.cursorX);
    cell.digitIndex = 2;
    const LONG column = cell.column;
    const LONG addressStart = LineFormat::LEAD;
    const LONG addressEnd = addressStart + static_cast<LONG>(vs.addressDigits);
    const LONG charStart = tableColumn(g + 1);
    const std::uint64_t rowStart = vs.topOffset + static_cast<std::uint64_t>(cell.row) * vs.bytesPerLine;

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
    } else if (column >= addressStart && column < addressEnd) {
        cell.area = CellArea::Address;
    } else if (column > charStart) {
        cell.area = CellArea::Beyond;
    } else {
        cell.area = CellArea::Blank;
    }
    return cell;
}

// ---------------------------------------------------------------------------
// Shared moves
// ---------------------------------------------------------------------------

// A key posted while a Shift+movement runs keeps the Shift, so that the
// rest of the move extends the selection as its start did.
void postKey(HWND hwnd, USHORT vk, USHORT extraFlags)
{
    ViewState& vs = viewState;
    WinPostMsg(hwnd, WM_CHAR, MPFROMCHARMSG1(static_cast<USHORT>(KC_VIRTUALKEY | extraFlags | vs.keyShift), 0, 0),
               MPFROM2SHORT(0, vk));
}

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
