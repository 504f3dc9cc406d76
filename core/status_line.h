// The status line under the lines: where the cursor is, the byte there, the
// selection, the document's length, the typing mode and the modified mark.
#pragma once

#include "platform/pm.h"

// Names the fields, once the frame has its status line (WM_CREATE).
void setUpStatusLine(HWND frame);
// Puts the present state in the fields; the window system passes on only
// the fields whose text changed.
void refreshStatusLine(HWND hwnd);
