// The cursor cell model: where the cursor's pixel position lies in the
// display lines, and the moves that both the navigation keys and the editing
// keys make (posting a key, the line advance).
//
// Pure arithmetic on the view state, except for the two that post: no key
// paints or moves the cursor itself, so a key posted by another key runs
// exactly like one from the keyboard and after everything posted before it.
#pragma once

#include "platform/pm.h"

#include <cstdint>

// Where a column lies in a display line.
enum class CellArea { Blank, Address, Hex, HexEnd, Character, Spare, Beyond };

struct CursorCell {
    LONG row;          // from 0 at the top
    LONG column;       // from 0 at the left
    CellArea area;
    ULONG group;       // hex area: the group k
    ULONG groupOffset; // hex area: column - columnTable[k]
    int digitIndex;    // hex area: 0 high digit, 1 low digit, 2 blank
    std::uint64_t byteOffset;  // hex digit or character cell: the byte's offset
};

// The cell under cursorX, cursorY.
CursorCell cursorCell();

// The column of pixel x and the row of pixel y (0 at the top) in the
// current cell size; 0 while there is none.
LONG columnAt(LONG x);
LONG rowAt(LONG y);
// Column table entry as a signed column, for comparisons with the cursor's.
LONG tableColumn(ULONG index);
// The group whose start is the last table entry (of 0 .. lastEntry) not
// right of the column; the column is at least columnTable[0].
ULONG groupAt(LONG column, ULONG lastEntry);
// Puts the cursor on `column` of its row.
void setCursorColumn(LONG column);

// The bytes of a page of linesPerPage lines.
std::uint64_t pageBytes();
// offset + distance < limit.
bool endsBefore(std::uint64_t offset, std::uint64_t distance, std::uint64_t limit);
// More of the document lies below the page shown.
bool documentBelowPage();

// Posts a synthetic virtual key to the window itself.
void postKey(HWND hwnd, USHORT vk, USHORT extraFlags = 0);
// Moves to column `targetColumn` of the next row (scrolling when needed).
void lineAdvance(HWND hwnd, ULONG targetColumn);
