// Keyboard navigation: the keys that move the cursor or the view.
//
// Index:
//   1. the top and the bottom row; requests: cursor moves, scrolls, repaints
//   2. the keys that are always taken (Backspace, Tab, Backtab, F8)
//   3. the plain and the Ctrl tables
//   4. the Enter rule
//
// No key paints or moves the cursor itself: each changes cursorX, cursorY or
// topOffset and posts a request, so that a key posted by another key runs
// exactly like one from the keyboard and after everything posted before it.
#include "core/navigation.h"

#include "core/cell_model.h"
#include "core/layout.h"
#include "core/view_state.h"

#include <algorithm>
#include <cstdint>

namespace {

// ---------------------------------------------------------------------------
// 1. Rows and requests
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// 2. Keys taken whatever the modifiers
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

}  // namespace

BOOL alwaysTakenMove(HWND hwnd, USHORT vk)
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
    case VK_F8:
        switchViewKey(hwnd);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// 3. The plain and the Ctrl tables
// ---------------------------------------------------------------------------

namespace {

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

}  // namespace

void plainMove(HWND hwnd, USHORT vk)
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
    default:
        break;
    }
}

namespace {

// Puts the row holding the last byte on the bottom row while keeping the
// line grid (topOffset modulo bytesPerLine), or starts at 0 when the
// document does not fill the page from that grid. The distance is signed.
void viewEndKey(HWND hwnd)
{
    ViewState& vs = viewState;
    const std::int64_t perLine = vs.bytesPerLine;
    const std::int64_t lines = vs.linesPerPage;
    const auto top = static_cast<std::int64_t>(vs.topOffset);
    const std::int64_t x = static_cast<std::int64_t>(vs.docLength) - 1 - top - (lines - 1) * perLine;
    std::int64_t q = x / perLine;
    if (x % perLine != 0 && x < 0)
        --q;
    vs.topOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(top + perLine * q, 0));
    repaintAll(hwnd);
}

}  // namespace

void ctrlMove(HWND hwnd, USHORT vk)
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
// 4. The Enter rule
// ---------------------------------------------------------------------------

// Enter goes to the start of the next row's area it was typed in; on the
// columns left of the hex area and before the characters it is an ordinary
// typed character.
BOOL enterMove(HWND hwnd)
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

