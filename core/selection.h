// The selection: the bytes between an anchor and the byte the cursor took
// the selection to, in both areas at once; and putting the cursor on a byte.
//
// The keys and the mouse start, extend and clear it; painting highlights
// it; copy, cut and Delete act on it. It is a range of document bytes, not
// of cells, so it stays on its bytes while the view scrolls.
#pragma once

#include "core/cell_model.h"
#include "platform/pm.h"

#include <cstdint>

struct ByteRange {
    std::uint64_t start;
    std::uint64_t length;
    std::uint64_t end() const { return start + length; }
};

// The selected bytes inside the document; FALSE when nothing is selected.
BOOL selectedRange(ByteRange& range);
// The byte offset of a cell's row start plus `inRow`, or FALSE for a row
// outside the window.
BOOL byteInRow(LONG row, std::uint64_t inRow, std::uint64_t& offset);
// The byte a cell stands for: its digit's or its character's. FALSE for
// any other cell.
BOOL cellByte(const CursorCell& cell, std::uint64_t& offset);
// The byte a selection takes from a cell: its own, or for a blank the byte
// it stands before, for the columns left of the bytes the row's first and
// for those right of them its last. FALSE only for a row outside the window.
BOOL nearestByte(const CursorCell& cell, std::uint64_t& offset);

// A plain movement or click: nothing is selected any more.
void clearSelection(HWND hwnd);
// Before a Shift+movement: a selection starts from the cursor's byte
// unless one is there already.
void anchorSelectionAtCursor();
// After it: the selection reaches the cursor's byte.
void extendSelectionToCursor(HWND hwnd);
// Every byte of the document (nothing in an empty one).
void selectAll(HWND hwnd);
// Selects [start, start + length) with the anchor at its start.
void selectBytes(HWND hwnd, std::uint64_t start, std::uint64_t length);

// Where the cursor goes on a byte.
enum class ByteArea { Hex, Character };
// Which area the cursor is in, for the placement of a byte in the same one:
// the character area and right of it count as Character.
ByteArea cursorArea();
// Puts the cursor on the byte's high digit or character, scrolling the view
// when the byte is not on it; the line grid (topOffset modulo bytesPerLine)
// stays where it can.
void showByte(HWND hwnd, std::uint64_t offset, ByteArea area);

// The mouse: WM_BUTTON1DOWN, WM_MOUSEMOVE and WM_BUTTON1UP with the keys
// held in the high half of mp2. A press puts the cursor on the cell as a
// click does and starts a drag that selects; with Shift it extends the
// selection to the cell instead.
void pressButton(HWND hwnd, MPARAM mp1, MPARAM mp2);
void dragPointer(HWND hwnd, MPARAM mp1);
void releaseButton(HWND hwnd);
