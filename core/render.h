// Painting: the text of a display line, and WM_PAINT.
#pragma once

#include "core/selection.h"
#include "platform/pm.h"

#include <cstdint>

// Writes the text of the display line starting at byte `offset` into
// lineBuffer, NUL-terminated. Never writes past lineBufferSize. Returns 0,
// or why a byte of the line could not be read (READ_FAILED, READ_CHANGED):
// such a byte shows as "??" and "?".
ULONG formatLine(std::uint64_t offset);
// WM_PAINT: erases the update area and draws every line that meets it;
// posts UM_READFAILED when a byte could not be read.
void paintClient(HWND hwnd);

// The columns the selected bytes of the line at `lineOffset` take, as
// painting highlights them: their digits from the first one's high digit to
// the last one's low digit (the blanks and bars between them included), and
// their characters. FALSE when no selected byte is on the line.
struct SelectedColumns {
    ULONG digitColumn;
    ULONG digitCount;
    ULONG characterColumn;
    ULONG characterCount;
};
BOOL selectedColumns(std::uint64_t lineOffset, const ByteRange& selection, SelectedColumns& columns);
