// The public calls: the font a font text or a logical font's attributes ask
// for, loaded once and kept for the whole run, so every reference handed
// out stays valid.
#include "fonts/catalogue_font.h"
#include "fonts/freetype.h"
#include "fonts/inspect.h"
#include "fonts/units.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace pm {
namespace {

using namespace fonts;

std::mutex& fontsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The point size and pixel size a face draws a request for `points` at: an
// outline face as asked, a bitmap face at its nearest size (the smaller one
// when two are equally near).
FontKey keyFor(const Face& face, int points, USHORT selection)
{
    FontKey key;
    key.face = &face;
    key.bold = (selection & FATTR_SEL_BOLD) != 0;
    key.italic = (selection & FATTR_SEL_ITALIC) != 0;
    key.hollow = (selection & FATTR_SEL_OUTLINE) != 0;
    if (face.info.outline) {
        key.points = std::clamp(points, 1, LARGEST_OUTLINE_POINTS);
        key.pixels = std::max(1, pointsToPixels(key.points));
        return key;
    }
    const FaceSize* best = &face.sizes.front();
    for (const FaceSize& size : face.sizes) {
        if (std::abs(size.points - points) < std::abs(best->points - points))
            best = &size;
    }
    key.points = best->points;
    key.pixels = best->pixels;
    return key;
}

// Caller holds the mutex.
const CatalogueFont& loadFont(const FontKey& key)
{
    static std::map<FontKey, std::unique_ptr<CatalogueFont>> fonts;
    auto found = fonts.find(key);
    if (found == fonts.end())
        found = fonts.emplace(key, std::make_unique<CatalogueFont>(key, faceIndexOf(key.face))).first;
    return *found->second;
}

const CatalogueFont& emptyFont()
{
    static const CatalogueFont font;
    return font;
}

// Line height of an outline face at a size, from the face's own metrics
// without rendering a glyph.
LONG outlineLineHeight(const Face& face, int points)
{
    FT_Face ftFace = openFace(face.sizes.front().regular);
    if (ftFace == nullptr || FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(pointsToPixels(points))) != 0)
        return 0;
    const FT_Size_Metrics& m = ftFace->size->metrics;
    return static_cast<LONG>(((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6));
}

// A face's nearest size for a logical font: by line height, else by cell
// width, else the default size. Bold and the other styles do not change the
// cell, so sizes are measured without them.
FontKey keyForAttrs(const Face& face, const FATTRS& attrs)
{
    const bool byHeight = attrs.lMaxBaselineExt > 0;
    const LONG wanted = byHeight ? attrs.lMaxBaselineExt : attrs.lAveCharWidth;
    if (wanted <= 0)
        return keyFor(face, 10, attrs.fsSelection);

    const auto measure = [&](int points) {
        if (face.info.outline && byHeight)
            return outlineLineHeight(face, points);
        const FONTMETRICS& m = loadFont(keyFor(face, points, 0)).metrics();
        return byHeight ? m.lMaxBaselineExt : m.lAveCharWidth;
    };
    std::vector<int> candidates;
    if (face.info.outline) {
        // Sizes grow with points: stop at the first that is too large.
        for (int points = 1; points <= LARGEST_OUTLINE_POINTS; ++points)
            candidates.push_back(points);
    }
    else {
        for (const FaceSize& size : face.sizes)
            candidates.push_back(size.points);
    }
    int best = candidates.front();
    LONG bestDistance = std::abs(measure(best) - wanted);
    for (int points : candidates) {
        const LONG size = measure(points);
        if (std::abs(size - wanted) < bestDistance) {
            best = points;
            bestDistance = std::abs(size - wanted);
        }
        if (face.info.outline && size > wanted)
            break;
    }
    return keyFor(face, best, attrs.fsSelection);
}

}  // namespace

const Font& resolveFont(const FontName& wanted)
{
    std::lock_guard lock(fontsMutex());
    const Face* face = findFace(wanted.faceName);
    if (face == nullptr)
        face = fallbackFace();
    if (face == nullptr)
        return emptyFont();
    return loadFont(keyFor(*face, wanted.pointSize, wanted.selection));
}

const Font* resolveFontAttrs(const FATTRS& attrs)
{
    std::lock_guard lock(fontsMutex());
    const std::string name(attrs.szFacename, strnlen(attrs.szFacename, FACESIZE));
    const Face* face = findFace(name);
    if (face == nullptr)
        return nullptr;
    return &loadFont(keyForAttrs(*face, attrs));
}

namespace inspect {

void drawTextPixelByPixel(const Font& font, Surface& surface, int x, int baselineRow, const unsigned char* bytes,
                          int count, std::uint32_t color, const RECTL& clip, USHORT selection)
{
    static_cast<const CatalogueFont&>(font).drawRun(surface, x, baselineRow, bytes, count, color, clip, selection,
                                                    false);
}

}  // namespace inspect

}  // namespace pm
