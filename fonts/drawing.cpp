// Blitting: a glyph's coverage blended into a surface, or a glyph of full
// ink written a row, eight pixels at a time.
#include "fonts/drawing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace pm::fonts {
namespace {

std::uint32_t blend(std::uint32_t under, std::uint32_t color, std::uint8_t coverage)
{
    if (coverage == 255)
        return color;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = (under >> shift) & 0xFF;
        const std::uint32_t b = (color >> shift) & 0xFF;
        out |= ((a * (255u - coverage) + b * coverage + 127u) / 255u) << shift;
    }
    return out;
}

// For each value of eight bits, the eight pixel lanes they select: all ones
// where a bit is set.
using EightLanes = std::array<std::uint32_t, 8>;

constexpr std::array<EightLanes, 256> makeLaneMasks()
{
    std::array<EightLanes, 256> masks{};
    for (std::size_t bits = 0; bits < 256; ++bits) {
        for (std::size_t lane = 0; lane < 8; ++lane)
            masks[bits][lane] = (bits >> lane) & 1 ? 0xFFFFFFFFu : 0u;
    }
    return masks;
}

constexpr std::array<EightLanes, 256> kLaneMasks = makeLaneMasks();

// Eight pixels at once, each taking `color` where its lane is all ones.
// Restrict tells the compiler the lanes are not the pixels, so the eight
// become a few vector operations.
void writeEight(std::uint32_t* __restrict pixels, const std::uint32_t* __restrict lanes, std::uint32_t color)
{
    for (std::size_t i = 0; i < 8; ++i)
        pixels[i] = (pixels[i] & ~lanes[i]) | (color & lanes[i]);
}

// Bits first to last - 1 of a row mask.
std::uint64_t columnsBetween(int first, int last)
{
    const std::uint64_t belowLast = last >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1;
    return belowLast & ~((std::uint64_t{1} << first) - 1);
}

void blit(Surface& surface, const Bounds& bounds, const Glyph& g, int originX, int originY, std::uint32_t color)
{
    const int x0 = std::max(bounds.left, originX);
    const int x1 = std::min(bounds.right, originX + g.width);
    const int y0 = std::max(bounds.top, originY);
    const int y1 = std::min(bounds.bottom, originY + g.rows);
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.width);
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t coverage = g.at(x - originX, y - originY);
            if (coverage != 0)
                row[x] = blend(row[x], color, coverage);
        }
    }
}

// blit for a masked glyph: the same pixels, a row of ink at a time. When
// the glyph's columns, rounded up to whole eights, lie inside the clip, each
// eight columns are written as one (rewriting a pixel without ink with its
// own value changes nothing); otherwise only the ink pixels are written.
void blitRowMasks(Surface& surface, const Bounds& bounds, const Glyph& g, int originX, int originY, std::uint32_t color)
{
    const int x0 = std::max(bounds.left, originX);
    const int x1 = std::min(bounds.right, originX + g.width);
    const int y0 = std::max(bounds.top, originY + g.firstInkRow);
    const int y1 = std::min(bounds.bottom, originY + g.endInkRow);
    if (x0 >= x1 || y0 >= y1)
        return;
    const auto width = static_cast<std::ptrdiff_t>(surface.width);
    std::uint32_t* row = surface.pixels.data() + y0 * width;
    const std::uint64_t* ink = g.inkRows.data() + (y0 - originY);
    if (originX >= bounds.left && originX + (g.width + 7) / 8 * 8 <= bounds.right) {
        // A wide surface does not stay in the cache between an erase and the
        // text drawn over it, and glyph after glyph walks a dozen rows at
        // once, which the processor does not fetch ahead by itself: each row
        // asks for the pixels a few cells to the right.
        const int ahead = std::min(originX + 64, bounds.right - 1);
        for (int y = y0; y < y1; ++y, row += width, ++ink) {
            __builtin_prefetch(row + ahead, 1);
            std::uint32_t* eight = row + originX;
            for (std::uint64_t bits = *ink; bits != 0; bits >>= 8, eight += 8)
                writeEight(eight, kLaneMasks[bits & 0xFF].data(), color);
        }
        return;
    }
    const std::uint64_t visible = columnsBetween(x0 - originX, x1 - originX);
    for (int y = y0; y < y1; ++y, row += width, ++ink) {
        for (std::uint64_t bits = *ink & visible; bits != 0; bits &= bits - 1)
            row[originX + std::countr_zero(bits)] = color;
    }
}

}  // namespace

Bounds clipBounds(const Surface& surface, const RECTL& clip)
{
    return {std::max<int>(clip.xLeft, 0), std::max<int>(clip.yBottom, 0), std::min<int>(clip.xRight, surface.width),
            std::min<int>(clip.yTop, surface.height)};
}

int drawGlyphs(Surface& surface, const Bounds& bounds, const Glyph* glyphs, int x, int baselineRow,
               const unsigned char* bytes, int count, std::uint32_t color, bool byRowMasks)
{
    int pen = x;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = glyphs[bytes[i]];
        if (g.masked && byRowMasks)
            blitRowMasks(surface, bounds, g, pen + g.left, baselineRow - g.top + 1, color);
        else
            blit(surface, bounds, g, pen + g.left, baselineRow - g.top + 1, color);
        pen += g.advance;
    }
    return pen;
}

void fillRows(Surface& surface, const Bounds& bounds, int left, int right, int top, int rows, std::uint32_t color)
{
    const int x0 = std::max(bounds.left, left);
    const int x1 = std::min(bounds.right, right);
    const int y0 = std::max(bounds.top, top);
    const int y1 = std::min(bounds.bottom, top + rows);
    if (x0 >= x1)
        return;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.width);
        std::fill(row + x0, row + x1, color);
    }
}

}  // namespace pm::fonts
