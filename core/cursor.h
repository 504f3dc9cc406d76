// The cell cursor, the one-line scroll, the click and the wait pointer.
#pragma once

#include "platform/pm.h"

// UM_SETCURSORPOS: moves the cursor to cursorX, cursorY.
void moveCursor(HWND hwnd);
// UM_MAKECURSOR: re-creates the cursor with the current cell size at (x, y).
void makeCursor(HWND hwnd, MPARAM mp1, MPARAM mp2);
// UM_SCROLL: moves the contents by dy pixels and paints the uncovered line.
void scrollView(HWND hwnd, MPARAM mp1);
// WM_SETFOCUS: creates the cursor when the client gains the focus, destroys
// it when it loses it.
void changeFocus(HWND hwnd, MPARAM mp2);
// WM_BUTTON1DOWN: puts the cursor on the clicked cell; FALSE when it did
// not move (no focus, a point outside the client).
BOOL clickCell(HWND hwnd, MPARAM mp1);
// Sets cursorX and cursorY to the cell of the client point (x, y) as a
// click chooses it; FALSE, changing nothing, for a point outside the client.
BOOL pointToCursor(LONG x, LONG y);
// WM_MOUSEMOVE: TRUE when the wait pointer was set (the message then returns
// 0 without default processing).
BOOL showBusyPointer();
