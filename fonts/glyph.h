// One glyph as the fonts module keeps it, and the styles made from a glyph.
#pragma once

#include <cstdint>
#include <vector>

namespace pm::fonts {

// One glyph as coverage values 0 to 255, placed relative to the pen position
// on the baseline.
struct Glyph {
    int left = 0;     // columns from the pen to the bitmap's first column
    int top = 0;      // rows from the baseline up to the bitmap's first row
    int width = 0;
    int rows = 0;
    int advance = 0;  // pen movement in pixels
    std::vector<std::uint8_t> coverage;  // rows * width
    // A glyph of full ink or none at each pixel and at most 64 columns wide
    // (every glyph of a bitmap face, and a few of an outline face) also
    // keeps each row as a bit mask, bit i for column i, so that drawing
    // writes ink a row at a time.
    bool masked = false;
    std::vector<std::uint64_t> inkRows;  // rows
    int firstInkRow = 0;  // rows with ink: firstInkRow to endInkRow - 1
    int endInkRow = 0;

    std::uint8_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= rows)
            return 0;
        return coverage[static_cast<std::size_t>(y * width + x)];
    }
};

// Fills in the row masks of a glyph that has only full ink and none.
void addInkRows(Glyph& g);
// Box-drawing lines, blocks and shades are meant to join their neighbours
// edge to edge; drawn twice they would smear into the next cell.
bool tiles(char32_t codePoint);
// Bold made by drawing twice, one pixel right.
Glyph emboldened(const Glyph& g);
// Italic: each row moves right by a quarter of its height above the cell's
// bottom, less half the largest move, so the glyph leans about the cell's
// middle.
Glyph sheared(const Glyph& g, int descent, int lineHeight);
// Outline: the one-pixel rim around the ink, the pixels next to ink that are
// not ink.
Glyph hollowed(const Glyph& g);
// Rows from the baseline up to the glyph's highest ink. Bitmap fonts often
// store every glyph as a whole cell with blank rows above the ink.
int inkHeight(const Glyph& g);

}  // namespace pm::fonts
