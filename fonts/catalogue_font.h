// One face of the catalogue at one size and style: its 256 glyphs rendered
// once, its metrics, and drawing with it.
#pragma once

#include "fonts/catalogue.h"
#include "fonts/glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <bitset>
#include <tuple>

namespace pm::fonts {

// What one loaded font is: a face at a pixel size with its styles.
struct FontKey {
    const Face* face = nullptr;
    int points = 0;
    int pixels = 0;
    bool bold = false;
    bool italic = false;
    bool hollow = false;

    auto tied() const { return std::tie(face, pixels, bold, italic, hollow); }
    bool operator<(const FontKey& other) const { return tied() < other.tied(); }
};

class CatalogueFont final : public Font {
public:
    CatalogueFont(const FontKey& key, std::size_t faceIndex);
    // The last resort when no face at all could be found: 8 x 16 cells of
    // blanks under the fallback face's name, so that callers still get a
    // font to measure.
    CatalogueFont();

    const FONTMETRICS& metrics() const override { return metrics_; }
    void drawText(Surface& surface, int x, int baselineRow, const unsigned char* bytes, int count,
                  std::uint32_t color, const RECTL& clip, USHORT selection) const override;
    // drawText with the choice of drawing masked glyphs by their row masks
    // or pixel by pixel as every other glyph is; both give the same pixels.
    void drawRun(Surface& surface, int x, int baselineRow, const unsigned char* bytes, int count,
                 std::uint32_t color, const RECTL& clip, USHORT selection, bool byRowMasks) const;

private:
    void blankCells();
    void renderGlyphs(FT_Face face, const FontKey& key, bool synthesizeBold);
    void fillMetrics(const FontKey& key, std::size_t faceIndex, FT_Face face);

    std::array<Glyph, 256> glyphs_{};
    std::bitset<256> rendered_;
    FONTMETRICS metrics_{};
    int ascent_ = 0;
    int descent_ = 0;
};

}  // namespace pm::fonts
