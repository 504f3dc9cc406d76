// Glyphs blitted into a surface, inside a clip.
#pragma once

#include "fonts/glyph.h"
#include "platform/device.h"

namespace pm::fonts {

// The part of the clip rectangle that lies on the surface.
struct Bounds {
    int left, top, right, bottom;  // right and bottom exclusive

    bool empty() const { return left >= right || top >= bottom; }
};

Bounds clipBounds(const Surface& surface, const RECTL& clip);

// Draws `count` bytes as their glyphs (`glyphs` holds one per byte value),
// the first cell's left edge at x and the baseline on pixel row
// `baselineRow`; each byte moves the pen by its glyph's advance. A glyph of
// full ink goes a row at a time by its row masks unless `byRowMasks` is
// false; both give the same pixels. Returns the pen after the last glyph.
//
// A glyph's bitmap row 0 lies `top` rows above the baseline, and the row on
// the baseline itself is the lowest row of a letter without a descender, so
// the first bitmap row lands on baselineRow - top + 1.
int drawGlyphs(Surface& surface, const Bounds& bounds, const Glyph* glyphs, int x, int baselineRow,
               const unsigned char* bytes, int count, std::uint32_t color, bool byRowMasks);
// Rows `top` to `top + rows - 1` from `left` to `right - 1` in `color`.
void fillRows(Surface& surface, const Bounds& bounds, int left, int right, int top, int rows, std::uint32_t color);

}  // namespace pm::fonts
