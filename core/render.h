// Painting: the text of a display line, and WM_PAINT.
#pragma once

#include "platform/pm.h"

// Writes the text of the display line starting at byte `offset` into
// lineBuffer, NUL-terminated. Never writes past lineBufferSize.
void formatLine(ULONG offset);
// WM_PAINT: erases the update area and draws every line that meets it.
void paintClient(HWND hwnd);
