// A font of the catalogue: a face at one size with its styles, the 256
// glyphs of code page 437 rendered once, the metrics taken from them.
//
// - Bold comes from the face's bold file at that size where it has one,
//   otherwise each glyph is drawn twice, one pixel apart (glyph_styles.cpp).
// - Each byte moves the pen by its glyph's advance: the cell width in a
//   fixed-pitch face, the glyph's own width in a proportional one.
// - Underscore and strikeout are not part of a font: drawText draws them as
//   lines when asked, and metrics never report them.
#include "fonts/catalogue_font.h"

#include "fonts/drawing.h"
#include "fonts/freetype.h"
#include "fonts/units.h"

#include <algorithm>
#include <cstring>

namespace pm::fonts {
namespace {

void copyName(CHAR (&field)[FACESIZE], const std::string& name)
{
    std::memset(field, 0, FACESIZE);
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), FACESIZE - 1));
}

LONG matchId(std::size_t faceIndex, const FontKey& key)
{
    const LONG styles = (key.bold ? 1 : 0) | (key.italic ? 2 : 0) | (key.hollow ? 4 : 0);
    return static_cast<LONG>(((faceIndex + 1) << 20) | (static_cast<std::size_t>(styles) << 16)) |
           (key.pixels & 0xFFFF);
}

}  // namespace


// A file that could not be read draws blanks in cells of the default size
// rather than cells of no size, which would break every layout.
void CatalogueFont::blankCells()
{
    ascent_ = 12;
    descent_ = 4;
    for (Glyph& g : glyphs_)
        g.advance = 8;
}

CatalogueFont::CatalogueFont()
{
    blankCells();
    copyName(metrics_.szFacename, FALLBACK_FACE);
    copyName(metrics_.szFamilyname, FALLBACK_FACE);
    metrics_.usCodePage = 437;
    metrics_.lEmHeight = 16;
    metrics_.lMaxAscender = ascent_;
    metrics_.lMaxDescender = descent_;
    metrics_.lAveCharWidth = 8;
    metrics_.lMaxCharInc = 8;
    metrics_.lMaxBaselineExt = 16;
    metrics_.sXDeviceRes = kBitmapResolution;
    metrics_.sYDeviceRes = kBitmapResolution;
    metrics_.sNominalPointSize = 100;
    metrics_.lMatch = 1;
}

CatalogueFont::CatalogueFont(const FontKey& key, std::size_t faceIndex)
{
    const FaceSize& size = key.face->info.outline ? key.face->sizes.front()
                                                  : *std::find_if(key.face->sizes.begin(), key.face->sizes.end(),
                                                                  [&](const FaceSize& s) { return s.points == key.points; });
    const bool boldFile = key.bold && !size.bold.empty();
    FT_Face face = sizedFace(boldFile ? size.bold : size.regular, key.pixels);
    if (face != nullptr) {
        ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        // Synthesized bold draws from the regular file: all of it without a
        // bold file, the missing glyphs with an incomplete one.
        FT_Face regular = boldFile ? (size.boldComplete ? nullptr : sizedFace(size.regular, key.pixels)) : face;
        if (boldFile)
            renderGlyphs(face, key, false);
        if (regular != nullptr)
            renderGlyphs(regular, key, key.bold);
        // Byte 0 has no picture: a blank as wide as a blank.
        glyphs_[0].advance = glyphs_[' '].advance;
    }
    else {
        blankCells();
    }
    fillMetrics(key, faceIndex, face);
}

// Renders the glyphs not yet rendered that `face` has.
void CatalogueFont::renderGlyphs(FT_Face face, const FontKey& key, bool synthesizeBold)
{
    const FT_Int32 flags = key.face->info.outline ? FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL
                                                   : FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
    for (int byte = 1; byte < 256; ++byte) {
        if (rendered_[static_cast<std::size_t>(byte)])
            continue;
        const FT_UInt index = FT_Get_Char_Index(face, cp437ToUnicode(static_cast<unsigned char>(byte)));
        if (index == 0 || FT_Load_Glyph(face, index, flags) != 0)
            continue;
        Glyph g = copyGlyph(face->glyph);
        if (synthesizeBold && !tiles(cp437ToUnicode(static_cast<unsigned char>(byte))))
            g = emboldened(g);
        if (key.italic)
            g = sheared(g, descent_, ascent_ + descent_);
        if (key.hollow)
            g = hollowed(g);
        addInkRows(g);
        glyphs_[static_cast<std::size_t>(byte)] = std::move(g);
        rendered_[static_cast<std::size_t>(byte)] = true;
    }
}

void CatalogueFont::fillMetrics(const FontKey& key, std::size_t faceIndex, FT_Face face)
{
    const CatalogueFace& info = key.face->info;
    FONTMETRICS& m = metrics_;
    copyName(m.szFacename, info.faceName);
    copyName(m.szFamilyname, info.faceName);
    m.idRegistry = 0;
    m.usCodePage = 437;

    int widest = 0;
    int printableAdvances = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        widest = std::max(widest, glyphs_[byte].advance);
        if (byte >= 0x20 && byte < 0x7F)
            printableAdvances += glyphs_[byte].advance;
    }
    const int printableCount = 0x7F - 0x20;
    m.lMaxCharInc = widest;
    m.lAveCharWidth = info.fixedPitch ? widest : (printableAdvances + printableCount / 2) / printableCount;
    m.lEmInc = widest;
    m.lMaxAscender = ascent_;
    m.lMaxDescender = descent_;
    m.lMaxBaselineExt = ascent_ + descent_;
    m.lEmHeight = face != nullptr ? static_cast<LONG>(face->size->metrics.y_ppem) : m.lMaxBaselineExt;
    m.lInternalLeading = std::max<LONG>(0, m.lMaxBaselineExt - m.lEmHeight);
    m.lExternalLeading = 0;
    m.lXHeight = inkHeight(glyphs_['x']);

    const SHORT resolution = info.outline ? kOutlineResolution : kBitmapResolution;
    m.sXDeviceRes = resolution;
    m.sYDeviceRes = resolution;
    m.sFirstChar = 0;
    m.sLastChar = 255;
    m.sDefaultChar = ' ';
    m.sNominalPointSize = static_cast<SHORT>(key.points * 10);
    m.sMinimumPointSize = info.outline ? SHORT{10} : m.sNominalPointSize;
    m.sMaximumPointSize = info.outline ? static_cast<SHORT>(LARGEST_OUTLINE_POINTS * 10) : m.sNominalPointSize;
    m.fsType = info.fixedPitch ? FM_TYPE_FIXED : 0;
    m.fsDefn = info.outline ? FM_DEFN_OUTLINE : 0;
    m.fsSelection = static_cast<USHORT>((key.bold ? FM_SEL_BOLD : 0) | (key.italic ? FM_SEL_ITALIC : 0) |
                                        (key.hollow ? FM_SEL_OUTLINE : 0));
    m.usWeightClass = key.bold ? 7 : 5;
    m.lMatch = matchId(faceIndex, key);
}

void CatalogueFont::drawText(Surface& surface, int x, int baselineRow, const unsigned char* bytes, int count,
                             std::uint32_t color, const RECTL& clip, USHORT selection) const
{
    drawRun(surface, x, baselineRow, bytes, count, color, clip, selection, true);
}

void CatalogueFont::drawRun(Surface& surface, int x, int baselineRow, const unsigned char* bytes, int count,
                            std::uint32_t color, const RECTL& clip, USHORT selection, bool byRowMasks) const
{
    if (bytes == nullptr || count <= 0 ||
        surface.pixels.size() < static_cast<std::size_t>(surface.width) * static_cast<std::size_t>(std::max(surface.height, 0)))
        return;
    const Bounds bounds = clipBounds(surface, clip);
    if (bounds.empty())
        return;

    const int pen = drawGlyphs(surface, bounds, glyphs_.data(), x, baselineRow, bytes, count, color, byRowMasks);

    const int thickness = std::max(1, (ascent_ + descent_) / 16);
    if (selection & FATTR_SEL_UNDERSCORE)
        fillRows(surface, bounds, x, pen, baselineRow + std::max(1, descent_ / 2), thickness, color);
    if (selection & FATTR_SEL_STRIKEOUT)
        fillRows(surface, bounds, x, pen, baselineRow + 1 - std::max(1, static_cast<int>(metrics_.lXHeight) / 2) - thickness / 2,
                 thickness, color);
}

}  // namespace pm::fonts
