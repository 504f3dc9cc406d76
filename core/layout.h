// Line layout and window fitting: pure arithmetic on the view state, and the
// messages that carry its results to the frame.
#pragma once

#include "platform/pm.h"

// UM_LINEWIDTH: cells of a display line for the current bytesPerLine and
// addressDigits, the spare column included.
ULONG lineWidth();
// Fills columnTable and groupCount from addressDigits and bytesPerLine.
void buildColumnTable();
// Keeps a frame rectangle (screen pixels) on the screen.
void clampFrameToScreen(LONG& x, LONG& y, LONG& cx, LONG& cy);
// WM_SIZE: chooses bytesPerLine for the new client size; posts UM_RELAYOUT
// unless the client is an exact fit. Returns the message result (always 0).
MRESULT sizeClient(HWND hwnd, MPARAM mp2);
// UM_RELAYOUT: rebuilds the layout and snaps the frame to the text size.
void relayout(HWND hwnd);
// The placement of a new window for which no position was stored.
void placeFrameByDefault(HWND hwnd);
