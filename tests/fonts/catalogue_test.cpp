// The font catalogue against the real fonts of the installed packages:
// font texts, metrics that decide which fonts the program accepts, glyphs
// for every byte, and drawing that keeps to its cells and clip.
//
// Index: the helpers that find ink in a surface; 1. font texts and the code
// page; 2. the catalogue and the metrics; 3. glyphs; 4. drawing; 5. drawing
// a row of ink at a time against pixel by pixel, and logical fonts.
#include "fonts/fonts.h"
#include "fonts/inspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

using pm::FontName;
using pm::Surface;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

const pm::Font& font(const char* text)
{
    const std::optional<FontName> wanted = pm::parseFontNameSize(text);
    EXPECT_TRUE(wanted.has_value()) << text;
    return pm::resolveFont(wanted.value_or(FontName{10, "System Monospaced", 0}));
}

Surface whiteSurface(int width, int height)
{
    Surface surface;
    surface.width = width;
    surface.height = height;
    surface.pixels.assign(static_cast<std::size_t>(width * height), kWhite);
    return surface;
}

RECTL wholeOf(const Surface& surface)
{
    return {0, 0, surface.width, surface.height};
}

std::uint32_t pixel(const Surface& surface, int x, int y)
{
    return surface.pixels[static_cast<std::size_t>(y * surface.width + x)];
}

// The smallest rectangle holding every pixel that is not white (top-down,
// right and bottom exclusive); xLeft == xRight when there is none.
struct Ink {
    int count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

Ink inkOf(const Surface& surface)
{
    Ink ink{0, surface.width, surface.height, 0, 0};
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            if (pixel(surface, x, y) == kWhite)
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    if (ink.count == 0)
        ink = {};
    return ink;
}

// One byte drawn in black with a margin of a cell all round it; the cell's
// top-left pixel is at (cellWidth, lineHeight).
struct DrawnCell {
    Surface surface;
    int cellLeft = 0;
    int cellTop = 0;
};

DrawnCell drawCell(const pm::Font& f, unsigned char byte, USHORT selection = 0)
{
    const FONTMETRICS& m = f.metrics();
    const int width = static_cast<int>(m.lMaxCharInc);
    const int height = static_cast<int>(m.lMaxBaselineExt);
    DrawnCell cell{whiteSurface(3 * width, 3 * height), width, height};
    const int baselineRow = cell.cellTop + static_cast<int>(m.lMaxAscender) - 1;
    f.drawText(cell.surface, cell.cellLeft, baselineRow, &byte, 1, kBlack, wholeOf(cell.surface), selection);
    return cell;
}

// --- 1. Font texts and the code page ----------------------------------------

struct FontTextCase {
    const char* text;
    int points;
    const char* face;
    USHORT selection;
    const char* formatted;  // the text formatFontNameSize gives back
};

TEST(FontText, ParsesAndFormatsInTheFixedSuffixOrder)
{
    const FontTextCase cases[] = {
        {"10.System Monospaced", 10, "System Monospaced", 0, "10.System Monospaced"},
        {"12.Terminus.Bold", 12, "Terminus", FATTR_SEL_BOLD, "12.Terminus.Bold"},
        {"12.Courier.Italic.Bold", 12, "Courier", FATTR_SEL_ITALIC | FATTR_SEL_BOLD, "12.Courier.Italic.Bold"},
        {"12.Courier.Bold.Italic", 12, "Courier", FATTR_SEL_ITALIC | FATTR_SEL_BOLD, "12.Courier.Italic.Bold"},
        {"9.A.Outline.Strikeout.Underscore", 9, "A",
         FATTR_SEL_UNDERSCORE | FATTR_SEL_STRIKEOUT | FATTR_SEL_OUTLINE, "9.A.Underscore.Strikeout.Outline"},
        // A point inside the face name stays part of it; only known
        // suffixes at the end are peeled off, and the face never empties.
        {"10.Lucida.Mono.Bold", 10, "Lucida.Mono", FATTR_SEL_BOLD, "10.Lucida.Mono.Bold"},
        {"10.Mono.bold", 10, "Mono.bold", 0, "10.Mono.bold"},
        {"10.Bold", 10, "Bold", 0, "10.Bold"},
        {"10.Italic.Bold", 10, "Italic", FATTR_SEL_BOLD, "10.Italic.Bold"},
        {"8.A.Bold.Bold", 8, "A", FATTR_SEL_BOLD, "8.A.Bold"},
    };
    for (const FontTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<FontName> wanted = pm::parseFontNameSize(c.text);
        ASSERT_TRUE(wanted.has_value());
        EXPECT_EQ(wanted->pointSize, c.points);
        EXPECT_EQ(wanted->faceName, c.face);
        EXPECT_EQ(wanted->selection, c.selection);
        EXPECT_EQ(pm::formatFontNameSize(*wanted), c.formatted);
    }
}

TEST(FontText, RejectsTextsWithoutSizeOrFace)
{
    for (const char* text : {"", "System Monospaced", ".Terminus", "0.Terminus", "-10.Terminus", "+10.Terminus",
                             "10", "10.", "10Terminus", " 10.Terminus", "10 .Terminus", "99999.Terminus"}) {
        EXPECT_FALSE(pm::parseFontNameSize(text).has_value()) << '"' << text << '"';
    }
}

TEST(Cp437, MapsControlCodesAndHighBytesToTheirPictures)
{
    const std::pair<unsigned char, char32_t> cases[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x1F, 0x25BC}, {0x41, U'A'},   {0x7F, 0x2302}, {0x84, 0x00E4},
        {0x8E, 0x00C4}, {0xB0, 0x2591}, {0xC5, 0x253C}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto& [byte, expected] : cases)
        EXPECT_EQ(pm::cp437ToUnicode(byte), expected) << "byte " << int(byte);
}

// --- 2. The catalogue and the metrics ---------------------------------------

TEST(Catalogue, ListsTheGuaranteedFacesInAStableOrder)
{
    EXPECT_FALSE(pm::missingFont());
    const std::vector<pm::CatalogueFace>& faces = pm::fontCatalogue();
    ASSERT_GE(faces.size(), 5u);
    EXPECT_EQ(faces[0].faceName, "System Monospaced");
    EXPECT_EQ(faces[0].pointSizes, std::vector<int>{10});
    EXPECT_TRUE(faces[0].fixedPitch);
    EXPECT_FALSE(faces[0].outline);
    EXPECT_TRUE(faces[0].hasBold);

    const auto find = [&](const char* name) -> const pm::CatalogueFace* {
        for (const pm::CatalogueFace& face : faces) {
            if (face.faceName == name)
                return &face;
        }
        ADD_FAILURE() << name << " missing";
        return nullptr;
    };
    const pm::CatalogueFace* terminus = find("Terminus");
    ASSERT_NE(terminus, nullptr);
    // 12 to 32 pixels at 120 dots per inch, each point size once.
    EXPECT_EQ(terminus->pointSizes, (std::vector<int>{7, 8, 10, 11, 12, 13, 14, 17, 19}));
    EXPECT_TRUE(terminus->hasBold);
    const pm::CatalogueFace* fixed = find("Fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->fixedPitch);
    EXPECT_FALSE(fixed->outline);
    const pm::CatalogueFace* mono = find("DejaVu Sans Mono");
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(mono->fixedPitch);
    EXPECT_TRUE(mono->outline);
    const pm::CatalogueFace* sans = find("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    EXPECT_FALSE(sans->fixedPitch);
    EXPECT_TRUE(sans->outline);
}

TEST(Metrics, DefaultFontIsTerminusSixteenPixels)
{
    const pm::Font& f = font("10.System Monospaced");
    const FONTMETRICS& m = f.metrics();
    EXPECT_STREQ(m.szFacename, "System Monospaced");
    EXPECT_STREQ(m.szFamilyname, "System Monospaced");
    EXPECT_EQ(m.lMaxCharInc, 8);
    EXPECT_EQ(m.lAveCharWidth, 8);
    EXPECT_EQ(m.lMaxBaselineExt, 16);
    EXPECT_EQ(m.lMaxAscender, 12);
    EXPECT_EQ(m.lMaxDescender, 4);
    EXPECT_EQ(m.lEmHeight, 16);
    EXPECT_EQ(m.fsType & FM_TYPE_FIXED, FM_TYPE_FIXED);
    EXPECT_EQ(m.fsDefn & FM_DEFN_OUTLINE, 0);
    EXPECT_EQ(m.sXDeviceRes, 120);
    EXPECT_EQ(m.sYDeviceRes, 120);
    EXPECT_EQ(m.sNominalPointSize, 100);
    EXPECT_EQ(m.fsSelection, 0);
    EXPECT_EQ(m.idRegistry, 0);
    EXPECT_EQ(m.usCodePage, 437);
    EXPECT_NE(m.lMatch, 0);
    // Loaded once; names compare without regard to case.
    EXPECT_EQ(&f, &font("10.System Monospaced"));
    EXPECT_EQ(&f, &font("10.system monospaced"));
}

struct SizeCase {
    const char* text;
    const char* face;
    int nominal;  // tenths of a point
    int lineHeight;
};

TEST(Metrics, SizesComeFromTheFileOfTheNearestSize)
{
    const SizeCase cases[] = {
        {"12.Terminus", "Terminus", 120, 20},
        {"11.Terminus", "Terminus", 110, 18},
        {"15.Terminus", "Terminus", 140, 24},  // 14 is nearer than 17
        {"1.Terminus", "Terminus", 70, 12},
        {"500.Terminus", "Terminus", 190, 32},
        {"12.System Monospaced", "System Monospaced", 100, 16},
        {"8.Fixed", "Fixed", 80, 13},
        {"10.Courier", "DejaVu Sans", 100, 0},  // unknown face: the proportional fallback
        {"500.DejaVu Sans", "DejaVu Sans", 960, 0},  // outline sizes stop at 96 points
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        const FONTMETRICS& m = font(c.text).metrics();
        EXPECT_STREQ(m.szFacename, c.face);
        EXPECT_EQ(m.sNominalPointSize, c.nominal);
        if (c.lineHeight != 0) {
            EXPECT_EQ(m.lMaxBaselineExt, c.lineHeight);
        }
        EXPECT_EQ(m.lMaxBaselineExt, m.lMaxAscender + m.lMaxDescender);
    }
}

TEST(Metrics, ProportionalAndOutlineFacesSayWhatMakesThemRefusable)
{
    const FONTMETRICS& sans = font("12.DejaVu Sans").metrics();
    EXPECT_EQ(sans.fsType & FM_TYPE_FIXED, 0);
    EXPECT_EQ(sans.sXDeviceRes, 1000);
    EXPECT_GT(sans.lMaxCharInc, sans.lAveCharWidth);
    // Outline faces are drawn at points * 120 / 72 pixels.
    EXPECT_EQ(sans.lEmHeight, 20);
    EXPECT_EQ(sans.sNominalPointSize, 120);

    const FONTMETRICS& mono = font("12.DejaVu Sans Mono").metrics();
    EXPECT_EQ(mono.fsType & FM_TYPE_FIXED, FM_TYPE_FIXED);
    EXPECT_EQ(mono.sXDeviceRes, 1000);
    EXPECT_EQ(mono.fsDefn & FM_DEFN_OUTLINE, FM_DEFN_OUTLINE);
    EXPECT_EQ(mono.lAveCharWidth, mono.lMaxCharInc);

    EXPECT_EQ(&font("10.Courier"), &font("10.DejaVu Sans"));
}

// --- 3. Glyphs --------------------------------------------------------------

// Every byte of every bitmap face at every size is drawn inside its cell,
// and only the blanks (0x00, the blank 0x20, the no-break blank 0xFF) leave
// it empty: a face missing a glyph would show as a hole.
TEST(Glyphs, EveryByteOfEveryBitmapFaceHasInkInsideItsCell)
{
    for (const pm::CatalogueFace& face : pm::fontCatalogue()) {
        if (face.outline)
            continue;
        for (int points : face.pointSizes) {
            for (USHORT selection : {USHORT{0}, FATTR_SEL_BOLD}) {
                const pm::Font& f = pm::resolveFont({points, face.faceName, selection});
                const FONTMETRICS& m = f.metrics();
                SCOPED_TRACE(face.faceName + " " + std::to_string(points) + (selection ? " bold" : ""));
                int holes = 0;
                int strays = 0;
                for (int byte = 0; byte < 256; ++byte) {
                    const DrawnCell cell = drawCell(f, static_cast<unsigned char>(byte));
                    const Ink ink = inkOf(cell.surface);
                    const bool blank = byte == 0x00 || byte == 0x20 || byte == 0xFF;
                    if (blank != (ink.count == 0)) {
                        ++holes;
                        ADD_FAILURE() << "byte " << byte << (blank ? " has ink" : " is blank");
                    }
                    // Synthesized bold may reach one pixel into the next cell.
                    const int slack = selection ? 1 : 0;
                    if (ink.count != 0 &&
                        (ink.left < cell.cellLeft || ink.right > cell.cellLeft + m.lMaxCharInc + slack ||
                         ink.top < cell.cellTop || ink.bottom > cell.cellTop + m.lMaxBaselineExt)) {
                        ++strays;
                        ADD_FAILURE() << "byte " << byte << " leaves its cell";
                    }
                }
                EXPECT_EQ(holes, 0);
                EXPECT_EQ(strays, 0);
            }
        }
    }
}

TEST(Glyphs, DefaultFontDrawsTheCodePageShapes)
{
    const pm::Font& f = font("10.System Monospaced");
    // The full block fills the whole cell: this pins the baseline row.
    const DrawnCell block = drawCell(f, 0xDB);
    const Ink ink = inkOf(block.surface);
    EXPECT_EQ(ink.count, 8 * 16);
    EXPECT_EQ(ink.top, block.cellTop);
    EXPECT_EQ(ink.left, block.cellLeft);

    // The lower half block sits on the cell's bottom: baseline + descender.
    const Ink lower = inkOf(drawCell(f, 0xDC).surface);
    EXPECT_EQ(lower.bottom, block.cellTop + 16);
    EXPECT_EQ(lower.top, block.cellTop + 8);

    // 'x' stands on the baseline: its lowest ink is the row at the ascent.
    const Ink x = inkOf(drawCell(f, 'x').surface);
    EXPECT_EQ(x.bottom, block.cellTop + 12);

    // The light shade is half ink, a checker; a-umlaut is 'a' with more.
    EXPECT_NEAR(inkOf(drawCell(f, 0xB0).surface).count, 8 * 16 / 4, 16);
    const Surface a = drawCell(f, 'a').surface;
    const Surface umlaut = drawCell(f, 0x84).surface;
    EXPECT_GT(inkOf(umlaut).count, inkOf(a).count);
    EXPECT_LT(inkOf(umlaut).top, inkOf(a).top);
    // Bitmap glyphs are one bit: drawn pixels take the colour exactly.
    for (std::uint32_t p : umlaut.pixels)
        EXPECT_TRUE(p == kWhite || p == kBlack);
}

TEST(Glyphs, OutlineGlyphsAreAntialiased)
{
    const Surface s = drawCell(font("24.DejaVu Sans"), 'O').surface;
    int partial = 0;
    for (std::uint32_t p : s.pixels)
        partial += (p != kWhite && p != kBlack) ? 1 : 0;
    EXPECT_GT(partial, 0);
}

struct StyleCase {
    const char* plain;
    const char* styled;
    USHORT bit;
};

TEST(Glyphs, StylesChangeTheGlyphsAndReportTheirBits)
{
    const StyleCase cases[] = {
        {"10.System Monospaced", "10.System Monospaced.Bold", FM_SEL_BOLD},  // the bold file
        {"12.Fixed", "12.Fixed.Bold", FM_SEL_BOLD},                        // drawn twice
        {"10.System Monospaced", "10.System Monospaced.Italic", FM_SEL_ITALIC},
        {"10.System Monospaced", "10.System Monospaced.Outline", FM_SEL_OUTLINE},
    };
    const unsigned char text[] = "HIxl";
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.styled);
        const pm::Font& plain = font(c.plain);
        const pm::Font& styled = font(c.styled);
        EXPECT_NE(&plain, &styled);
        EXPECT_EQ(styled.metrics().fsSelection, c.bit);
        EXPECT_NE(styled.metrics().lMatch, plain.metrics().lMatch);
        // The cell stays the same, so the layout does not move.
        EXPECT_EQ(styled.metrics().lMaxCharInc, plain.metrics().lMaxCharInc);
        EXPECT_EQ(styled.metrics().lMaxBaselineExt, plain.metrics().lMaxBaselineExt);

        Surface a = whiteSurface(64, 32);
        Surface b = whiteSurface(64, 32);
        plain.drawText(a, 4, 20, text, 4, kBlack, wholeOf(a), 0);
        styled.drawText(b, 4, 20, text, 4, kBlack, wholeOf(b), 0);
        EXPECT_NE(a.pixels, b.pixels);
        if (c.bit == FM_SEL_BOLD) {
            EXPECT_GT(inkOf(b).count, inkOf(a).count);
        }
    }
}

// --- 4. Drawing -------------------------------------------------------------

TEST(Drawing, KeepsToTheClipAndTheSurface)
{
    const pm::Font& f = font("10.System Monospaced");
    const unsigned char full[] = {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};

    // A clip of the middle two cells and the top half of the line.
    Surface s = whiteSurface(48, 16);
    const RECTL clip{16, 0, 32, 8};
    f.drawText(s, 0, 11, full, 6, 0x123456, clip, 0);
    const Ink ink = inkOf(s);
    EXPECT_EQ(ink.count, 16 * 8);
    EXPECT_EQ(ink.left, 16);
    EXPECT_EQ(ink.right, 32);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.bottom, 8);
    EXPECT_EQ(pixel(s, 20, 4), 0x123456u);

    // Text hanging over every edge of a small surface, with a clip larger
    // than the surface: only the surface is touched.
    Surface small = whiteSurface(10, 10);
    const RECTL huge{-100, -100, 100, 100};
    f.drawText(small, -4, 5, full, 6, kBlack, huge, 0);
    EXPECT_EQ(inkOf(small).count, 10 * 10);
    EXPECT_EQ(small.pixels.size(), 100u);

    // An empty or inverted clip draws nothing.
    Surface none = whiteSurface(48, 16);
    f.drawText(none, 0, 11, full, 6, kBlack, RECTL{20, 0, 20, 16}, 0);
    f.drawText(none, 0, 11, full, 6, kBlack, RECTL{30, 10, 10, 5}, 0);
    EXPECT_EQ(inkOf(none).count, 0);
}

TEST(Drawing, UnderscoreAndStrikeoutAreLinesUnderTheWholeRun)
{
    const pm::Font& f = font("10.System Monospaced");
    const unsigned char blanks[] = "    ";
    const int baselineRow = 11;  // cell rows 0 to 15
    const struct {
        USHORT selection;
        int firstRow, lastRow;  // where the line may lie
    } cases[] = {
        {FATTR_SEL_UNDERSCORE, baselineRow + 1, baselineRow + 4},
        {FATTR_SEL_STRIKEOUT, baselineRow - 8, baselineRow - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        Surface s = whiteSurface(48, 16);
        f.drawText(s, 4, baselineRow, blanks, 4, kBlack, wholeOf(s), c.selection);
        const Ink ink = inkOf(s);
        EXPECT_EQ(ink.left, 4);
        EXPECT_EQ(ink.right, 4 + 4 * 8);
        EXPECT_EQ(ink.count, (ink.bottom - ink.top) * 32);
        EXPECT_GE(ink.top, c.firstRow);
        EXPECT_LE(ink.bottom - 1, c.lastRow);
    }
    // Without the bits the blanks leave no trace.
    Surface plain = whiteSurface(48, 16);
    f.drawText(plain, 4, baselineRow, blanks, 4, kBlack, wholeOf(plain), FATTR_SEL_BOLD);
    EXPECT_EQ(inkOf(plain).count, 0);
}

// --- 5. Drawing a row of ink at a time, and logical fonts -------------------

FATTRS attrsFor(const char* face, LONG lineHeight, LONG width, USHORT selection)
{
    FATTRS attrs{};
    attrs.usRecordLength = sizeof(FATTRS);
    std::strncpy(attrs.szFacename, face, FACESIZE - 1);
    attrs.usCodePage = 437;
    attrs.lMaxBaselineExt = lineHeight;
    attrs.lAveCharWidth = width;
    attrs.fsSelection = selection;
    return attrs;
}

// Where two surfaces first differ; empty when they are the same.
std::string firstDifference(const Surface& a, const Surface& b)
{
    if (a.width != b.width || a.height != b.height)
        return "different sizes";
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (pixel(a, x, y) != pixel(b, x, y))
                return "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                       std::to_string(pixel(a, x, y)) + " against " + std::to_string(pixel(b, x, y));
        }
    }
    return {};
}

// A surface of pixels that all differ from their neighbours, so that a
// drawing that writes back a pixel it should have left alone, or writes the
// wrong one, shows.
Surface patternedSurface(int width, int height)
{
    Surface surface = whiteSurface(width, height);
    for (std::size_t i = 0; i < surface.pixels.size(); ++i)
        surface.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    return surface;
}

// Bitmap glyphs are drawn a row of ink at a time; what they give must be
// what drawing them pixel by pixel gives, for every byte, in a cell that
// lies wholly inside the clip or is cut by it or by the surface's edges.
TEST(Drawing, RowsOfInkGiveThePixelsOfDrawingPixelByPixel)
{
    const char* const fonts[] = {
        "10.System Monospaced",         "10.System Monospaced.Bold", "12.Fixed.Bold",
        "10.System Monospaced.Outline", "10.System Monospaced.Italic", "12.DejaVu Sans Mono",
    };
    constexpr std::uint32_t kColor = 0x2468AC;
    for (const char* text : fonts) {
        SCOPED_TRACE(text);
        const pm::Font& f = font(text);
        const FONTMETRICS& m = f.metrics();
        const int w = static_cast<int>(m.lMaxCharInc);
        const int h = static_cast<int>(m.lMaxBaselineExt);
        const int width = 3 * w;
        const int height = 3 * h;
        const int baselineRow = h + static_cast<int>(m.lMaxAscender) - 1;
        struct Placement {
            const char* name;
            int x;
            RECTL clip;
        };
        const Placement placements[] = {
            {"whole", w, {0, 0, width, height}},
            {"left three columns", w, {w, 0, w + 3, height}},
            {"from the fourth column", w, {w + 3, 0, width, height}},
            {"ending inside the cell", w, {0, 0, w + 5, height}},
            {"a band inside", w, {w + 1, h + 5, 2 * w - 2, 2 * h - 3}},
            {"past the left edge", -3, {0, 0, width, height}},
            {"past the right edge", width - w + 3, {0, 0, width, height}},
        };
        for (int byte = 0; byte < 256; ++byte) {
            const auto b = static_cast<unsigned char>(byte);
            for (const Placement& at : placements) {
                Surface fast = patternedSurface(width, height);
                Surface reference = fast;
                f.drawText(fast, at.x, baselineRow, &b, 1, kColor, at.clip, 0);
                pm::inspect::drawTextPixelByPixel(f, reference, at.x, baselineRow, &b, 1, kColor, at.clip, 0);
                const std::string difference = firstDifference(fast, reference);
                if (!difference.empty())
                    ADD_FAILURE() << "byte " << byte << ", " << at.name << ": " << difference;
            }
        }

        // All 256 in one run, running off both sides of a surface shorter
        // than the run, so that neighbouring glyphs overlap and get cut.
        unsigned char all[256];
        for (int byte = 0; byte < 256; ++byte)
            all[byte] = static_cast<unsigned char>(byte);
        Surface fast = patternedSurface(100 * w, height);
        Surface reference = fast;
        const RECTL clip{1, h + 2, fast.width - 3, 2 * h - 1};
        f.drawText(fast, -5, baselineRow, all, 256, kColor, clip, FATTR_SEL_UNDERSCORE);
        pm::inspect::drawTextPixelByPixel(f, reference, -5, baselineRow, all, 256, kColor, clip, FATTR_SEL_UNDERSCORE);
        EXPECT_EQ(firstDifference(fast, reference), "");
    }
}

TEST(LogicalFonts, MatchByFaceLineHeightAndSelection)
{
    const struct {
        FATTRS attrs;
        const char* expected;
    } cases[] = {
        {attrsFor("System Monospaced", 16, 8, 0), "10.System Monospaced"},
        {attrsFor("Terminus", 20, 10, FATTR_SEL_BOLD), "12.Terminus.Bold"},
        {attrsFor("Terminus", 21, 0, 0), "12.Terminus"},
        {attrsFor("Terminus", 0, 12, 0), "14.Terminus"},  // by width when no height is given
        // Underscore and strikeout are drawn, not part of the font.
        {attrsFor("Terminus", 16, 8, FATTR_SEL_UNDERSCORE | FATTR_SEL_STRIKEOUT), "10.Terminus"},
        {attrsFor("DejaVu Sans Mono", font("12.DejaVu Sans Mono").metrics().lMaxBaselineExt, 0, 0),
         "12.DejaVu Sans Mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(pm::resolveFontAttrs(c.attrs), &font(c.expected));
    }
    EXPECT_EQ(pm::resolveFontAttrs(attrsFor("Courier", 16, 8, 0)), nullptr);
}

}  // namespace
