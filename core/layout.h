// Line layout and window fitting: the columns of a display line, pure
// arithmetic on the view state, and the messages that carry its results to
// the frame.
#pragma once

#include "platform/pm.h"

// The columns of one display line, from the left:
//
//   a blank (LEAD), the offset (addressDigits wide), a blank (ADDRESS_GAP);
//   per byte a blank and its two digits, with " |" between groups of eight;
//   two blanks, then each byte as one character;
//   one spare blank column, counted in the width but not part of the text.
//
// Everything that places a column reads it from here: the line width
// (UM_LINEWIDTH), the column table, formatLine, the cursor cell model and
// the offset jump. bytesPerLine is a multiple of GROUP_BYTES from
// GROUP_BYTES to MAX_BYTES_PER_LINE.
//
// The lead and the gap around the offset are one blank each. A test builds
// the program with wider ones (QUARNIX_LINE_LEAD, QUARNIX_LINE_ADDRESS_GAP)
// and runs the same checks of every piece of a line, so that nothing places
// a column by hand.
#ifndef QUARNIX_LINE_LEAD
#define QUARNIX_LINE_LEAD 1
#endif
#ifndef QUARNIX_LINE_ADDRESS_GAP
#define QUARNIX_LINE_ADDRESS_GAP 1
#endif
struct LineFormat {
    static constexpr ULONG LEAD = QUARNIX_LINE_LEAD;                // the blanks before the offset
    static constexpr ULONG ADDRESS_GAP = QUARNIX_LINE_ADDRESS_GAP;  // the blanks after it
    static constexpr ULONG BYTE_CELLS = 3;     // a blank, the high and the low digit
    static constexpr ULONG GROUP_BYTES = 8;
    static constexpr ULONG MAX_BYTES_PER_LINE = 152;  // 19 groups
    static constexpr ULONG SEPARATOR = 2;      // " |" after every group but the last
    static constexpr ULONG CHARACTER_GAP = 2;  // the two blanks before the characters
    static constexpr ULONG SPARE = 1;          // the blank last column of the width
    // Columns of a group's bytes, and of a group with its separator.
    static constexpr ULONG GROUP_CELLS = GROUP_BYTES * BYTE_CELLS;
    static constexpr ULONG GROUP_STRIDE = GROUP_CELLS + SEPARATOR;

    ULONG addressDigits = 1;
    ULONG bytesPerLine = 16;

    constexpr ULONG groupCount() const { return bytesPerLine / GROUP_BYTES; }
    // The high digit of the first byte of group k (k < groupCount).
    constexpr ULONG groupStart(ULONG k) const { return LEAD + addressDigits + ADDRESS_GAP + 1 + GROUP_STRIDE * k; }
    // The first column after the low digit of the line's last byte: the
    // first of the two blanks before the characters.
    constexpr ULONG hexEnd() const { return groupStart(groupCount() - 1) + GROUP_CELLS - 1; }
    // The character of the line's first byte; byte i's lies i columns on.
    constexpr ULONG characterStart() const { return hexEnd() + CHARACTER_GAP; }
    // The text of a full line, without its terminator.
    constexpr ULONG textLength() const { return characterStart() + bytesPerLine; }
    // UM_LINEWIDTH: the text and the spare column.
    constexpr ULONG width() const { return textLength() + SPARE; }

    // Entry k of the column table: the group starts, then hexEnd and
    // characterStart (entries groupCount and groupCount + 1).
    constexpr ULONG tableEntry(ULONG k) const
    {
        const ULONG g = groupCount();
        return k < g ? groupStart(k) : k == g ? hexEnd() : characterStart();
    }

    // Within a group, by a column's distance from the group's start: 0 for
    // a high digit, 1 for a low digit, 2 for the blank after a byte and
    // for the separator and anything further.
    static constexpr int digitIndexAt(ULONG groupOffset)
    {
        return groupOffset / BYTE_CELLS < GROUP_BYTES && groupOffset % BYTE_CELLS < 2
                   ? static_cast<int>(groupOffset % BYTE_CELLS)
                   : 2;
    }
    // The byte of the line that a digit of group k stands for.
    static constexpr ULONG byteAt(ULONG group, ULONG groupOffset)
    {
        return GROUP_BYTES * group + groupOffset / BYTE_CELLS;
    }
    // Byte i of the line: its group, and its high digit's distance from
    // that group's start.
    static constexpr ULONG groupOf(ULONG byte) { return byte / GROUP_BYTES; }
    static constexpr ULONG offsetInGroup(ULONG byte) { return BYTE_CELLS * (byte % GROUP_BYTES); }
};

// The line format of the view state's addressDigits and bytesPerLine.
LineFormat currentLineFormat();
// UM_LINEWIDTH: currentLineFormat().width().
ULONG lineWidth();
// The bytes per line WM_SIZE chooses for a client `columns` cells wide: the
// largest multiple of 8 up to 152 whose line fits, or 8 when not even that
// fits. The comparison is unsigned.
ULONG bytesPerLineFor(ULONG addressDigits, ULONG columns);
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
