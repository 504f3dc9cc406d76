// The catalogue: which font files make which face.
//
// Choices the callers may rely on:
// - Face names compare without regard to case ("terminus" finds
//   "Terminus"); metrics report the catalogue's own spelling.
// - The default face "System Monospaced" is Terminus at 16 pixels; a font
//   the catalogue guarantees and does not find is reported by missingFont,
//   and every call still gives a font.
#include "fonts/catalogue.h"

#include "fonts/font_files.h"
#include "fonts/units.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

namespace pm::fonts {
namespace {

bool isBoldWeight(int weight)
{
    return weight >= FC_WEIGHT_BOLD;
}

void addSize(std::vector<FaceSize>& sizes, const FontFile& file)
{
    const int points = pixelsToPoints(file.pixelSize);
    auto found = std::find_if(sizes.begin(), sizes.end(), [&](const FaceSize& s) { return s.points == points; });
    if (found == sizes.end()) {
        sizes.push_back({points, file.pixelSize, {}, {}});
        found = sizes.end() - 1;
    }
    // Two files of one point size: the first (in path order) wins, except
    // that a complete bold file wins over an incomplete one.
    if (found->pixels != file.pixelSize)
        return;
    if (!isBoldWeight(file.weight)) {
        if (found->regular.empty())
            found->regular = file.path;
    }
    else if (found->bold.empty() || (!found->boldComplete && file.coversCp437)) {
        found->bold = file.path;
        found->boldComplete = file.coversCp437;
    }
}

// A bitmap face from the files `accept` picks. Regular files must have every
// glyph; sizes without one are dropped, since bold alone cannot draw the
// normal weight.
template <typename Accept>
Face bitmapFace(const std::string& name, const std::vector<FontFile>& files, Accept accept)
{
    Face face;
    face.info.faceName = name;
    face.info.fixedPitch = true;
    for (const FontFile& file : files) {
        if (!file.scalable && file.roman && file.monospaced && (file.coversCp437 || isBoldWeight(file.weight)) &&
            accept(file))
            addSize(face.sizes, file);
    }
    std::erase_if(face.sizes, [](const FaceSize& s) { return s.regular.empty(); });
    std::sort(face.sizes.begin(), face.sizes.end(), [](const FaceSize& a, const FaceSize& b) { return a.points < b.points; });
    return face;
}

bool isTerminus(const FontFile& file)
{
    return file.family == "Terminus";
}

// The misc directory holds several cells under the one family "Fixed" at a
// pixel size (7x13 and 8x13) and CJK fonts under that name too, so the face
// takes one cell per size by file. Its bold files lack the pictures of the control
// codes (the smiling faces, card suits, notes), which come from the regular
// file of the same cell.
bool isChosenFixed(const FontFile& file)
{
    static constexpr std::array<std::string_view, 8> kFiles = {
        "6x10.pcf.gz", "8x13.pcf.gz",  "8x13B.pcf.gz", "9x15.pcf.gz",
        "9x15B.pcf.gz", "9x18.pcf.gz", "9x18B.pcf.gz", "10x20.pcf.gz",
    };
    return file.family == "Fixed" && std::find(kFiles.begin(), kFiles.end(), file.baseName) != kFiles.end();
}

Face outlineFace(const std::string& name, const std::vector<FontFile>& files)
{
    Face face;
    face.info.faceName = name;
    face.info.outline = true;
    FaceSize all;
    for (const FontFile& file : files) {
        if (!file.scalable || !file.roman || file.family != name || file.width != FC_WIDTH_NORMAL)
            continue;
        if (file.weight == FC_WEIGHT_REGULAR && all.regular.empty()) {
            all.regular = file.path;
            face.info.fixedPitch = file.monospaced;
        }
        else if (file.weight == FC_WEIGHT_BOLD && all.bold.empty()) {
            all.bold = file.path;
        }
    }
    if (!all.regular.empty())
        face.sizes.push_back(all);
    return face;
}

void listFace(Catalogue& catalogue, Face face)
{
    if (face.sizes.empty())
        return;
    if (face.info.outline) {
        face.info.pointSizes.assign(OUTLINE_POINT_SIZES.begin(), OUTLINE_POINT_SIZES.end());
        face.info.hasBold = !face.sizes.front().bold.empty();
    }
    else {
        for (const FaceSize& size : face.sizes) {
            face.info.pointSizes.push_back(size.points);
            face.info.hasBold = face.info.hasBold || !size.bold.empty();
        }
    }
    catalogue.listing.push_back(face.info);
    catalogue.faces.push_back(std::move(face));
}

Catalogue buildCatalogue()
{
    Catalogue catalogue;
    const std::vector<FontFile> files = listFontFiles();

    Face terminus = bitmapFace("Terminus", files, isTerminus);
    Face system;
    system.info.faceName = DEFAULT_FACE;
    system.info.fixedPitch = true;
    for (const FaceSize& size : terminus.sizes) {
        if (size.pixels == DEFAULT_PIXEL_SIZE)
            system.sizes.push_back(size);
    }

    listFace(catalogue, std::move(system));
    listFace(catalogue, std::move(terminus));
    listFace(catalogue, bitmapFace("Fixed", files, isChosenFixed));
    listFace(catalogue, outlineFace("DejaVu Sans Mono", files));
    listFace(catalogue, outlineFace(FALLBACK_FACE, files));

    const auto has = [&](std::string_view name) {
        return std::any_of(catalogue.faces.begin(), catalogue.faces.end(),
                           [&](const Face& face) { return face.info.faceName == name; });
    };
    if (files.empty())
        catalogue.missing = MissingFont{MissingFont::What::AnyFont,
                                        std::string(BITMAP_FONT_DIRECTORY) + " and " + OUTLINE_FONT_DIRECTORY};
    else if (!has(DEFAULT_FACE))
        catalogue.missing = MissingFont{MissingFont::What::DefaultFace,
                                        "Terminus " + std::to_string(DEFAULT_PIXEL_SIZE) + " pixels"};
    else if (!has(FALLBACK_FACE))
        catalogue.missing = MissingFont{MissingFont::What::FallbackFace, FALLBACK_FACE};
    return catalogue;
}


}  // namespace

// Made once for the whole run, the first time a font is asked for.
const Catalogue& catalogue()
{
    static const Catalogue instance = buildCatalogue();
    return instance;
}

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

const Face* findFace(std::string_view name)
{
    for (const Face& face : catalogue().faces) {
        if (sameName(face.info.faceName, name))
            return &face;
    }
    return nullptr;
}

const Face* fallbackFace()
{
    if (const Face* face = findFace(FALLBACK_FACE))
        return face;
    if (const Face* face = findFace(DEFAULT_FACE))
        return face;
    return catalogue().faces.empty() ? nullptr : &catalogue().faces.front();
}

std::size_t faceIndexOf(const Face* face)
{
    return static_cast<std::size_t>(face - catalogue().faces.data());
}

}  // namespace pm::fonts

namespace pm {

const std::vector<CatalogueFace>& fontCatalogue()
{
    return fonts::catalogue().listing;
}

std::optional<MissingFont> missingFont()
{
    return fonts::catalogue().missing;
}

}  // namespace pm
