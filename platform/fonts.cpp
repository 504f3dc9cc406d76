// The font catalogue: which font files make which face, loading them once,
// and drawing bytes as their code page 437 glyphs.
//
// Index:
//   1. units: points and pixels at 120 dots per inch
//   2. fontconfig: a configuration of our own and the files it lists
//   3. the catalogue: faces, their sizes and the files behind each size
//   4. loading: files unpacked once, the 256 glyphs of a font rendered once
//   5. metrics of a loaded font
//   6. drawing
//   7. the public calls
//
// Choices the callers may rely on:
// - Face names compare without regard to case ("terminus" finds
//   "Terminus"); metrics report the catalogue's own spelling.
// - Bold comes from the face's bold file at that size where it has one,
//   otherwise it is made by drawing each glyph twice, one pixel apart
//   (box-drawing, block and shade characters stay as they are, so that
//   they still join).
// - Italic is a shear of one pixel per four rows, centred on the cell, so
//   that a sheared glyph leaves its cell by at most a pixel or two.
// - Outline (hollow) glyphs are the one-pixel rim around each glyph's ink.
// - Each byte moves the pen by its glyph's advance: the cell width in a
//   fixed-pitch face, the glyph's own width in a proportional one.
// - Underscore and strikeout are not part of a font: drawText draws them as
//   lines when asked, and metrics never report them.
// - Fonts are never freed; every reference handed out stays valid.
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace pm {
namespace {

// ---------------------------------------------------------------------------
// 1. Units
// ---------------------------------------------------------------------------

constexpr int kDotsPerInch = 120;
constexpr SHORT kBitmapResolution = kDotsPerInch;
// Outline fonts report this resolution; it is how a program tells them from
// bitmap fonts.
constexpr SHORT kOutlineResolution = 1000;

int pixelsToPoints(int pixels)
{
    return (pixels * 72 + kDotsPerInch / 2) / kDotsPerInch;
}

int pointsToPixels(int points)
{
    return (points * kDotsPerInch + 36) / 72;
}

// ---------------------------------------------------------------------------
// 2. fontconfig
// ---------------------------------------------------------------------------

// Debian's own configuration rejects bitmap fonts and substitutes families
// freely; ours lists just the two directories we draw from and accepts the
// bitmap fonts in them. The system's cache directory comes first so that a
// start reads the caches fc-cache already wrote instead of scanning the
// 600-odd files of the misc directory (two seconds) again.
constexpr const char* kFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/X11/misc</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <acceptfont>
      <pattern><patelt name="scalable"><bool>false</bool></patelt></pattern>
    </acceptfont>
  </selectfont>
</fontconfig>
)";

// What fontconfig says about one file.
struct FontFile {
    std::string path;
    std::string baseName;  // the file name without its directory
    std::string family;
    std::string foundry;
    int pixelSize = 0;  // bitmap files only
    int weight = 0;     // FC_WEIGHT_
    int width = 0;      // FC_WIDTH_
    bool roman = false;
    bool monospaced = false;
    bool scalable = false;
    bool coversCp437 = false;  // has a glyph for each byte 1 to 255
};

std::string patternString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch)
        return {};
    return reinterpret_cast<const char*>(value);
}

int patternInt(FcPattern* pattern, const char* object, int fallback)
{
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

FcCharSet* cp437CharSet()
{
    FcCharSet* set = FcCharSetCreate();
    for (int byte = 1; byte < 256; ++byte)
        FcCharSetAddChar(set, cp437ToUnicode(static_cast<unsigned char>(byte)));
    return set;
}

FontFile describe(FcPattern* pattern, const FcCharSet* cp437)
{
    FontFile file;
    file.path = patternString(pattern, FC_FILE);
    file.baseName = file.path.substr(file.path.find_last_of('/') + 1);
    file.family = patternString(pattern, FC_FAMILY);
    file.foundry = patternString(pattern, FC_FOUNDRY);
    double pixels = 0;
    if (FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
        file.pixelSize = static_cast<int>(std::lround(pixels));
    file.weight = patternInt(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    file.width = patternInt(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    file.roman = patternInt(pattern, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN;
    file.monospaced = patternInt(pattern, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    FcBool scalable = FcFalse;
    file.scalable = FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
    FcCharSet* charset = nullptr;
    file.coversCp437 = FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch &&
                       FcCharSetIsSubset(cp437, charset);
    return file;
}

// Every font file in our directories, sorted by path so that the catalogue
// comes out the same on every run. Empty when fontconfig cannot start.
std::vector<FontFile> listFontFiles()
{
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return {};
    std::vector<FontFile> files;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcTrue) &&
        FcConfigBuildFonts(config)) {
        FcPattern* any = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_FOUNDRY, FC_PIXEL_SIZE, FC_WEIGHT, FC_WIDTH,
                                                FC_SLANT, FC_SPACING, FC_SCALABLE, FC_CHARSET, nullptr);
        FcFontSet* set = FcFontList(config, any, objects);
        FcCharSet* cp437 = cp437CharSet();
        for (int i = 0; set != nullptr && i < set->nfont; ++i)
            files.push_back(describe(set->fonts[i], cp437));
        FcCharSetDestroy(cp437);
        if (set != nullptr)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(any);
    }
    FcConfigDestroy(config);
    std::sort(files.begin(), files.end(), [](const FontFile& a, const FontFile& b) { return a.path < b.path; });
    return files;
}

// ---------------------------------------------------------------------------
// 3. The catalogue
// ---------------------------------------------------------------------------

constexpr const char* kDefaultFace = "System Monospaced";
// The face an unknown face name falls back to, as a window system falls
// back to its default proportional font.
constexpr const char* kFallbackFace = "DejaVu Sans";
constexpr int kDefaultPixelSize = 16;

// Sizes offered for the outline faces; any other size up to the largest is
// drawn as asked. The bound keeps 256 cached glyphs to a few megabytes.
constexpr std::array<int, 10> kOutlinePointSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24};
constexpr int kLargestOutlinePoints = 96;

// One size of a face: the file that draws it, and its bold file if any. A
// bold file that lacks some glyphs of code page 437 takes the missing ones
// from the regular file of the same cell, drawn twice.
struct FaceSize {
    int points = 0;
    int pixels = 0;
    std::string regular;
    std::string bold;
    bool boldComplete = false;
};

struct Face {
    CatalogueFace info;
    // Bitmap faces: one entry per point size, ascending. Outline faces: one
    // entry whose files serve every size.
    std::vector<FaceSize> sizes;
};

struct Catalogue {
    std::vector<Face> faces;
    std::vector<CatalogueFace> listing;
    std::string problem;
};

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

// xfonts-base ships several cells under the one family "Fixed" at a pixel
// size (7x13 and 8x13) and CJK fonts under that name too, so the face takes
// one cell per size by file. Its bold files lack the pictures of the control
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
        face.info.pointSizes.assign(kOutlinePointSizes.begin(), kOutlinePointSizes.end());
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
    system.info.faceName = kDefaultFace;
    system.info.fixedPitch = true;
    for (const FaceSize& size : terminus.sizes) {
        if (size.pixels == kDefaultPixelSize)
            system.sizes.push_back(size);
    }

    listFace(catalogue, std::move(system));
    listFace(catalogue, std::move(terminus));
    listFace(catalogue, bitmapFace("Fixed", files, isChosenFixed));
    listFace(catalogue, outlineFace("DejaVu Sans Mono", files));
    listFace(catalogue, outlineFace(kFallbackFace, files));

    const auto has = [&](std::string_view name) {
        return std::any_of(catalogue.faces.begin(), catalogue.faces.end(),
                           [&](const Face& face) { return face.info.faceName == name; });
    };
    if (files.empty())
        catalogue.problem = "quarnix: fontconfig found no fonts in /usr/share/fonts/X11/misc and "
                            "/usr/share/fonts/truetype/dejavu";
    else if (!has(kDefaultFace))
        catalogue.problem = "quarnix: the font package xfonts-terminus is not installed "
                            "(Terminus 16 pixels not found)";
    else if (!has(kFallbackFace))
        catalogue.problem = "quarnix: the font package fonts-dejavu-core is not installed (DejaVu Sans not found)";
    return catalogue;
}

const Catalogue& catalogue()
{
    static const Catalogue instance = buildCatalogue();
    return instance;
}

bool sameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

const Face* findFace(std::string_view name)
{
    for (const Face& face : catalogue().faces) {
        if (sameName(face.info.faceName, name))
            return &face;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// 4. Loading
// ---------------------------------------------------------------------------

FT_Library freetype()
{
    static FT_Library library = [] {
        FT_Library created = nullptr;
        return FT_Init_FreeType(&created) == 0 ? created : nullptr;
    }();
    return library;
}

// The whole file, unpacked if it is gzip-compressed (gzread passes other
// files through). FreeType reading a .pcf.gz itself inflates the stream
// anew for every glyph, which is what made loading slow.
std::vector<unsigned char> readUnpacked(const std::string& path)
{
    std::vector<unsigned char> bytes;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr)
        return bytes;
    std::array<unsigned char, 65536> chunk{};
    for (;;) {
        const int got = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got <= 0) {
            if (got < 0)
                bytes.clear();
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    gzclose(in);
    return bytes;
}

struct OpenFile {
    std::vector<unsigned char> bytes;  // FreeType reads the face from here
    FT_Face face = nullptr;
};

// Opens each file once; the face stays open for the whole run. Null when the
// file cannot be read or is no font.
FT_Face openFace(const std::string& path)
{
    static std::map<std::string, std::unique_ptr<OpenFile>> files;
    auto found = files.find(path);
    if (found != files.end())
        return found->second->face;
    auto file = std::make_unique<OpenFile>();
    file->bytes = readUnpacked(path);
    if (!file->bytes.empty() && freetype() != nullptr &&
        FT_New_Memory_Face(freetype(), file->bytes.data(), static_cast<FT_Long>(file->bytes.size()), 0, &file->face) != 0)
        file->face = nullptr;
    FT_Face face = file->face;
    files.emplace(path, std::move(file));
    return face;
}

// The face of a file set to draw at `pixels` (a bitmap file has its one
// size); null when the file cannot be opened.
FT_Face sizedFace(const std::string& path, int pixels)
{
    FT_Face face = openFace(path);
    if (face == nullptr)
        return nullptr;
    if (face->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face))
        FT_Select_Size(face, 0);
    else
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    return face;
}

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

Glyph copyGlyph(FT_GlyphSlot slot)
{
    Glyph glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width * glyph.rows));
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            std::uint8_t value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                value = static_cast<std::uint8_t>(row[x] * 255 / std::max(1, bitmap.num_grays - 1));
            glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = value;
        }
    }
    return glyph;
}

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

// Fills in the row masks of a glyph that has only full ink and none.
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

// Box-drawing lines, blocks and shades are meant to join their neighbours
// edge to edge; drawn twice they would smear into the next cell.
bool tiles(char32_t codePoint)
{
    return codePoint >= 0x2500 && codePoint <= 0x259F;
}

// Drawing twice, one pixel right.
Glyph emboldened(const Glyph& g)
{
    if (g.width == 0)
        return g;
    return remap(g, g.left, g.top, g.width + 1, g.rows,
                 [&](int x, int y) { return std::max(g.at(x, y), g.at(x - 1, y)); });
}

// Each row moves right by a quarter of its height above the cell's bottom,
// less half the largest move, so the glyph leans about the cell's middle.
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

// The one-pixel rim around the ink: pixels next to ink that are not ink.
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

// Rows from the baseline up to the glyph's highest ink. Bitmap fonts often
// store every glyph as a whole cell with blank rows above the ink.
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

// ---------------------------------------------------------------------------
// 5. Metrics
// ---------------------------------------------------------------------------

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
    copyName(metrics_.szFacename, kFallbackFace);
    copyName(metrics_.szFamilyname, kFallbackFace);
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
    m.sMaximumPointSize = info.outline ? static_cast<SHORT>(kLargestOutlinePoints * 10) : m.sNominalPointSize;
    m.fsType = info.fixedPitch ? FM_TYPE_FIXED : 0;
    m.fsDefn = info.outline ? FM_DEFN_OUTLINE : 0;
    m.fsSelection = static_cast<USHORT>((key.bold ? FM_SEL_BOLD : 0) | (key.italic ? FM_SEL_ITALIC : 0) |
                                        (key.hollow ? FM_SEL_OUTLINE : 0));
    m.usWeightClass = key.bold ? 7 : 5;
    m.lMatch = matchId(faceIndex, key);
}

// ---------------------------------------------------------------------------
// 6. Drawing
// ---------------------------------------------------------------------------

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

// The part of the clip rectangle that lies on the surface.
struct Bounds {
    int left, top, right, bottom;  // right and bottom exclusive

    bool empty() const { return left >= right || top >= bottom; }
};

Bounds clipBounds(const Surface& surface, const RECTL& clip)
{
    return {std::max<int>(clip.xLeft, 0), std::max<int>(clip.yBottom, 0), std::min<int>(clip.xRight, surface.width),
            std::min<int>(clip.yTop, surface.height)};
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

// A glyph's bitmap row 0 lies `top` rows above the baseline, and the row on
// the baseline itself (baselineRow) is the lowest row of a letter without a
// descender, so the first bitmap row lands on baselineRow - top + 1.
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

    int pen = x;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = glyphs_[bytes[i]];
        if (g.masked && byRowMasks)
            blitRowMasks(surface, bounds, g, pen + g.left, baselineRow - g.top + 1, color);
        else
            blit(surface, bounds, g, pen + g.left, baselineRow - g.top + 1, color);
        pen += g.advance;
    }

    const int thickness = std::max(1, (ascent_ + descent_) / 16);
    if (selection & FATTR_SEL_UNDERSCORE)
        fillRows(surface, bounds, x, pen, baselineRow + std::max(1, descent_ / 2), thickness, color);
    if (selection & FATTR_SEL_STRIKEOUT)
        fillRows(surface, bounds, x, pen, baselineRow + 1 - std::max(1, static_cast<int>(metrics_.lXHeight) / 2) - thickness / 2,
                 thickness, color);
}

// ---------------------------------------------------------------------------
// 7. Public calls
// ---------------------------------------------------------------------------

std::mutex& fontsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::size_t faceIndexOf(const Face* face)
{
    return static_cast<std::size_t>(face - catalogue().faces.data());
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
        key.points = std::clamp(points, 1, kLargestOutlinePoints);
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

const Face* fallbackFace()
{
    if (const Face* face = findFace(kFallbackFace))
        return face;
    if (const Face* face = findFace(kDefaultFace))
        return face;
    return catalogue().faces.empty() ? nullptr : &catalogue().faces.front();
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
        for (int points = 1; points <= kLargestOutlinePoints; ++points)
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

namespace layer {

void drawTextPixelByPixel(const Font& font, Surface& surface, int x, int baselineRow, const unsigned char* bytes,
                          int count, std::uint32_t color, const RECTL& clip, USHORT selection)
{
    static_cast<const CatalogueFont&>(font).drawRun(surface, x, baselineRow, bytes, count, color, clip, selection,
                                                    false);
}

}  // namespace layer

const std::vector<CatalogueFace>& fontCatalogue()
{
    return catalogue().listing;
}

std::string fontCatalogueProblem()
{
    return catalogue().problem;
}

}  // namespace pm
