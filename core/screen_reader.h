// What a screen reader is told of the editor window beyond the lines on the
// screen, which the window system reads from what painting drew: what the
// cursor's cell stands for, and which cells show the selection.
#pragma once

#include "platform/pm.h"

#include <string>

// The words for the cursor's cell: in the hexadecimal area "offset 1F3A,
// byte 4D, character M" (", low digit" on a byte's second digit), in the
// character area the character first, "character M, offset 1F3A, byte
// 4D"; "line offset 0010" on the offset column; "offset 0020, end of file"
// past the end; ", modified" after any of them while the document has
// changes not saved. A blank, a control byte and a byte painting could not
// read are "space", "control" and "byte unreadable". The offset is as wide
// as the offset column. Empty for a cell on no line.
std::string cursorDescription();

// Tells the window system both, after each message the window handles.
// The cursor's words only with `cursorFields` (once the view is painted or
// the cursor moved), as the status line's: painting reads the bytes on the
// screen first, and tells of a read that fails.
void refreshScreenReader(HWND hwnd, bool cursorFields);
