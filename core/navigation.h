// The cursor cell model and the WM_CHAR dispatch with the navigation keys.
#pragma once

#include "platform/pm.h"

// Where a column lies in a display line.
enum class CellArea { Blank, Address, Hex, HexEnd, Character, Spare, Beyond };

struct CursorCell {
    LONG row;          // from 0 at the top
    LONG column;       // from 0 at the left
    CellArea area;
    ULONG group;       // hex area: the group k
    ULONG groupOffset; // hex area: column - columnTable[k]
    int digitIndex;    // hex area: 0 high digit, 1 low digit, 2 blank
    ULONG byteOffset;  // hex digit or character cell: the byte's offset
};

// The cell under cursorX, cursorY.
CursorCell cursorCell();
// WM_CHAR: TRUE when the message returns 0 without default processing.
BOOL handleKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
// Moves to column `targetColumn` of the next row (scrolling when needed).
void lineAdvance(HWND hwnd, ULONG targetColumn);
// Posts a synthetic virtual key to the window itself.
void postKey(HWND hwnd, USHORT vk, USHORT extraFlags = 0);
