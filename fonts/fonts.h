// The fonts module: real bitmap fonts found through fontconfig, rasterised
// with FreeType, each byte drawn as its code page 437 glyph. The layer and
// the devices use it through this header only.
//
// Its files, one concern each:
//   font_text.cpp       the font text (PP_FONTNAMESIZE) parsed and formatted
//   cp437.cpp           code page 437 to Unicode
//   font_files.cpp      fontconfig, with a configuration of our own
//   catalogue.cpp       faces, their sizes and the files behind each
//   freetype.cpp        font files read once, FreeType faces, glyphs copied out
//   glyph_styles.cpp    bold, italic and hollow glyphs, and their ink rows
//   catalogue_font.cpp  one face at one size: its 256 glyphs and its metrics
//   drawing.cpp         glyphs blitted into a surface
//   resolve.cpp         the public calls: a font for a font text or attributes
//
// A font text (the PP_FONTNAMESIZE value) reads "10.System Monospaced" or
// "12.Terminus.Italic.Bold": point size, a point, the face name, then any of
// the suffixes .Italic .Underscore .Strikeout .Bold .Outline in that order.
// Point sizes are taken at the layer's resolution of 120 dots per inch.
#pragma once

#include "platform/device.h"
#include "platform/pm.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct FontName {
    int pointSize = 0;
    std::string faceName;
    USHORT selection = 0;  // FATTR_SEL_ flags from the suffixes
};

// Parses a font text; nothing when it has no point size or no face name.
std::optional<FontName> parseFontNameSize(std::string_view text);
// The font text of a font name, suffixes in their fixed order.
std::string formatFontNameSize(const FontName& wanted);

// One face at one size, with its 256 glyphs rendered once.
class Font {
public:
    virtual ~Font() = default;
    // Metrics from the real font: cell width (lMaxCharInc, lAveCharWidth),
    // line height (lMaxBaselineExt), descender, FM_TYPE_FIXED for fixed
    // pitch, sXDeviceRes 1000 for outline fonts, sNominalPointSize.
    virtual const FONTMETRICS& metrics() const = 0;
    // Draws `count` bytes with the first cell's left edge at x and the
    // baseline on pixel row `baselineRow` (surface rows, counted top-down),
    // in `color`, touching only pixels inside `clip` (surface coordinates,
    // top-down: xLeft, yBottom = first row, xRight, yTop = row past the end).
    // Underscore and strikeout of `selection` are drawn as lines.
    virtual void drawText(Surface& surface, int x, int baselineRow, const unsigned char* bytes, int count,
                          std::uint32_t color, const RECTL& clip, USHORT selection) const = 0;
};

// The font a font text asks for. Never null: an unknown face gives the
// default proportional face, as a window system falls back to its default
// font; a size the face lacks gives its nearest size.
const Font& resolveFont(const FontName& wanted);
// The font for a logical font's attributes (GpiCreateLogFont); nothing when
// no font of that face exists.
const Font* resolveFontAttrs(const FATTRS& attrs);

// Faces the catalogue knows, as a font dialog offers them.
struct CatalogueFace {
    std::string faceName;
    std::vector<int> pointSizes;
    bool fixedPitch = false;
    bool outline = false;
    bool hasBold = false;
};
const std::vector<CatalogueFace>& fontCatalogue();

// A font the catalogue guarantees and did not find, for the entry point to
// report before anything is shown: no font files in its directories at all,
// the default "System Monospaced" face, or the face an unknown face name
// falls back to. `lookedFor` says what was looked for ("Terminus 16
// pixels"; the directories for AnyFont). Nothing when all are there.
struct MissingFont {
    enum class What { AnyFont, DefaultFace, FallbackFace };
    What what = What::AnyFont;
    std::string lookedFor;
};
std::optional<MissingFont> missingFont();

// Unicode code point of each code page 437 byte (0x01 a smiling face, 0xB0 a
// light shade, 0x84 a-umlaut).
char32_t cp437ToUnicode(unsigned char byte);

}  // namespace pm
