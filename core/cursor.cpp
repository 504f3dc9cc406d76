// The cell cursor, the one-line scroll, the click and the wait pointer.
//
// Other modules never touch the cursor or the scroll services themselves:
// they change cursorX, cursorY or topOffset and post a message that lands
// here, so that every visible change runs in the order the queue gives it.
#include "core/cursor.h"

#include "core/view_state.h"
#include "shell/msgbox.h"

#include <cmath>

// Only the window with the focus has a cursor. The wheel scrolls a window
// that has not got it, and moves no cursor there: the focus coming back
// makes the cursor at cursorX, cursorY.
void moveCursor(HWND hwnd)
{
    ViewState& vs = viewState;
    if (WinQueryFocus(HWND_DESKTOP) != hwnd)
        return;
    if (!WinCreateCursor(hwnd, vs.cursorX, vs.cursorY, 0, 0, CURSOR_SETPOS, nullptr))
        reportApiError(vs.hab, hwnd, "setcurpos");
}

// The position comes with the message: the sender passed cursorX and cursorY
// as they were when it posted, while the cell size is the current font's.
void makeCursor(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    ViewState& vs = viewState;
    WinDestroyCursor(hwnd);
    const LONG x = static_cast<LONG>(LONGFROMMP(mp1));
    const LONG y = static_cast<LONG>(LONGFROMMP(mp2));
    if (!WinCreateCursor(hwnd, x, y, vs.charWidth, vs.charHeight, CURSOR_FLASH, nullptr))
        infoBox(hwnd, "error creating cursor");
    WinShowCursor(hwnd, TRUE);
}

// The sender has already moved topOffset by one line, so the paint below
// draws the line that comes into view from the new offset. Scrolling back
// also repaints the whole new top line: the band the scroll uncovers is only
// dy pixels high, but the top line's cell reaches descender pixels lower.
void scrollView(HWND hwnd, MPARAM mp1)
{
    ViewState& vs = viewState;
    const LONG dy = static_cast<LONG>(LONGFROMMP(mp1));
    RECTL uncovered;
    WinScrollWindow(hwnd, 0, dy, nullptr, nullptr, NULLHANDLE, &uncovered, SW_INVALIDATERGN);
    if (dy < 0) {
        const LONG clientHeight = vs.clientHeight;
        const RECTL topLine = {0, clientHeight - vs.charHeight - vs.descender, vs.clientWidth, clientHeight};
        WinInvalidateRect(hwnd, &topLine, FALSE);
    }
    WinUpdateWindow(hwnd);
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
}

void changeFocus(HWND hwnd, MPARAM mp2)
{
    ViewState& vs = viewState;
    if (SHORT1FROMMP(mp2) == 0)
        WinDestroyCursor(hwnd);
    else
        WinSendMsg(hwnd, UM_MAKECURSOR, MPFROMLONG(static_cast<ULONG>(vs.cursorX)),
                   MPFROMLONG(static_cast<ULONG>(vs.cursorY)));
}

// Lines are chosen by bands measured from the client's top edge, while the
// cells sit descender pixels lower: a click into the lowest descender rows of
// a cell therefore picks the line below, and a click into the bottom margin
// picks a line just outside the client. A point outside the client is no cell
// at all and leaves the cursor alone (nor could a row above the top line be
// turned into a byte offset).
BOOL pointToCursor(LONG x, LONG y)
{
    ViewState& vs = viewState;
    const LONG charWidth = vs.charWidth;
    const LONG charHeight = vs.charHeight;
    const LONG clientHeight = vs.clientHeight;
    if (charWidth <= 0 || charHeight <= 0 || x < 0 || y < 0 || x >= vs.clientWidth || y >= clientHeight)
        return FALSE;
    vs.cursorX = (x / charWidth) * charWidth;
    const LONG band = static_cast<LONG>(std::ceil(static_cast<double>(clientHeight - y) / charHeight));
    vs.cursorY = clientHeight - band * charHeight - vs.descender;
    return TRUE;
}

BOOL clickCell(HWND hwnd, MPARAM mp1)
{
    if (WinQueryFocus(HWND_DESKTOP) != hwnd)
        return FALSE;
    const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    const LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    if (!pointToCursor(x, y))
        return FALSE;
    WinPostMsg(hwnd, UM_SETCURSORPOS, nullptr, nullptr);
    return TRUE;
}

BOOL showBusyPointer()
{
    ViewState& vs = viewState;
    if (!vs.busy)
        return FALSE;
    WinSetPointer(HWND_DESKTOP, vs.waitPointer);
    return TRUE;
}
