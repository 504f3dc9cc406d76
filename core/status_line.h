// The status line under the lines: where the cursor is, the byte there, the
// selection, the document's length, the typing mode and the modified mark.
#pragma once

#include "platform/pm.h"

// Names the fields, once the frame has its status line (WM_CREATE).
void setUpStatusLine(HWND frame);
// Puts the present state in the fields; the window system passes on only
// the fields whose text changed. The cursor's offset and byte are read only
// with `cursorFields`: once the view is painted or the cursor moved, so
// that painting is the first to read the bytes on the screen (and to tell
// of a read that fails) and the status line finds them read.
void refreshStatusLine(HWND hwnd, bool cursorFields);
// The search's field: its word (found, wrapped, not found, its progress,
// the count). The field joins the line the first time it has a word, so
// that a person who never searches sees the line as it was.
void setSearchField(HWND hwnd, PCSZ text);
