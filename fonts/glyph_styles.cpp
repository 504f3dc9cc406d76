// Glyph styles: bold, italic and hollow glyphs made from a rendered glyph,
// and the row masks that let a glyph of full ink be drawn a row at a time.
//
// - Bold comes from the face's bold file at that size where it has one,
//   otherwise it is made by drawing each glyph twice, one pixel apart
//   (box-drawing, block and shade characters stay as they are, so that
//   they still join).
// - Italic is a shear of one pixel per four rows, centred on the cell, so
//   that a sheared glyph leaves its cell by at most a pixel or two.
// - Outline (hollow) glyphs are the one-pixel rim around each glyph's ink.
#include "fonts/glyph.h"

#include <algorithm>

namespace pm::fonts {
namespace {

// A new glyph of the given extent, each pixel taken from `pick`.
template <typename Pick>
Glyph remap(const Glyph& from, int left, int top, int width, int rows, Pick pick)
{
    Glyph glyph;
    glyph.left = left;
    glyph.top = top;
    glyph.width = width;
    glyph.rows = rows;
    glyph.advance = from.advance;
    glyph.coverage.resize(static_cast<std::size_t>(width * rows));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x)
            glyph.coverage[static_cast<std::size_t>(y * width + x)] = pick(x, y);
    }
    return glyph;
}

}  // namespace

void addInkRows(Glyph& g)
{
    constexpr int kMaskColumns = 64;
    if (g.width > kMaskColumns)
        return;
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const std::uint8_t coverage = g.at(x, y);
            if (coverage != 0 && coverage != 255)
                return;
            if (coverage != 0)
                rows[static_cast<std::size_t>(y)] |= std::uint64_t{1} << x;
        }
    }
    const auto hasInk = [](std::uint64_t row) { return row != 0; };
    g.firstInkRow = static_cast<int>(std::find_if(rows.begin(), rows.end(), hasInk) - rows.begin());
    g.endInkRow = static_cast<int>(rows.rend() - std::find_if(rows.rbegin(), rows.rend(), hasInk));
    g.endInkRow = std::max(g.endInkRow, g.firstInkRow);
    g.inkRows = std::move(rows);
    g.masked = true;
}

bool tiles(char32_t codePoint)
{
    return codePoint >= 0x2500 && codePoint <= 0x259F;
}

Glyph emboldened(const Glyph& g)
{
    if (g.width == 0)
        return g;
    return remap(g, g.left, g.top, g.width + 1, g.rows,
                 [&](int x, int y) { return std::max(g.at(x, y), g.at(x - 1, y)); });
}

Glyph sheared(const Glyph& g, int descent, int lineHeight)
{
    if (g.width == 0)
        return g;
    const auto shiftOfRow = [&](int y) {
        const int aboveCellBottom = std::max(0, g.top - 1 - y + descent);
        return aboveCellBottom / 4 - lineHeight / 8;
    };
    const int minShift = std::min(shiftOfRow(0), shiftOfRow(g.rows - 1));
    const int maxShift = std::max(shiftOfRow(0), shiftOfRow(g.rows - 1));
    return remap(g, g.left + minShift, g.top, g.width + maxShift - minShift, g.rows,
                 [&](int x, int y) { return g.at(x + minShift - shiftOfRow(y), y); });
}

Glyph hollowed(const Glyph& g)
{
    if (g.width == 0)
        return g;
    return remap(g, g.left - 1, g.top + 1, g.width + 2, g.rows + 2, [&](int x, int y) {
        const int gx = x - 1;
        const int gy = y - 1;
        std::uint8_t around = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                around = std::max(around, g.at(gx + dx, gy + dy));
        }
        return static_cast<std::uint8_t>(std::max(0, around - g.at(gx, gy)));
    });
}

int inkHeight(const Glyph& g)
{
    for (int y = 0; y < g.rows; ++y) {
        for (int x = 0; x < g.width; ++x) {
            if (g.at(x, y) != 0)
                return g.top - y;
        }
    }
    return 0;
}

}  // namespace pm::fonts
