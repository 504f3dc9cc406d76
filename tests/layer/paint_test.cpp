// Painting: erase, text and its shadow, invalid areas and their clip,
// scrolling, immediate updates and the fonts of a presentation space.
#include "tests/support/layer_fixture.h"

#include "platform/device.h"

#include <cstring>

namespace {

// A client of 20 x 4 cells of the default font (8 x 16, descender 4).
class LayerPaint : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        createSized(&client, 160, 64);
        pm::inspect::runUntilIdle(hab);
        const HPS hps = WinGetPS(client);
        GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
        WinReleasePS(hps);
        ASSERT_EQ(metrics.lMaxCharInc, 8);
        ASSERT_EQ(metrics.lMaxBaselineExt, 16);
        ASSERT_EQ(metrics.lMaxDescender, 4);
    }

    // Baseline of text row r, counted from the top.
    LONG baseline(int r) const { return 64 - (r + 1) * 16; }

    void drawRows(const std::vector<std::string>& rows)
    {
        const HPS hps = WinGetPS(client);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            POINTL at{0, baseline(static_cast<int>(r))};
            GpiCharStringAt(hps, &at, static_cast<LONG>(rows[r].size()), rows[r].c_str());
        }
        WinReleasePS(hps);
    }

    std::vector<std::string> screen() const
    {
        std::vector<std::string> out;
        for (int r = 0; r < 4; ++r)
            out.push_back(pm::inspect::textRow(client, baseline(r)));
        return out;
    }

    // Dark pixels in the client rectangle [x0, x1) x [y0, y1), lower-left
    // origin.
    int ink(LONG x0, LONG y0, LONG x1, LONG y1) const
    {
        const pm::Surface& s = *pm::inspect::clientSurface(client);
        EXPECT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= s.width && y1 <= s.height);
        int n = 0;
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x)
                n += s.pixels[static_cast<std::size_t>((s.height - 1 - y) * s.width + x)] != 0xFFFFFF;
        return n;
    }

    RECTL paintedArea()
    {
        RECTL area{};
        WinEndPaint(WinBeginPaint(client, NULLHANDLE, &area));
        return area;
    }

    static std::vector<LONG> edges(const RECTL& r) { return {r.xLeft, r.yBottom, r.xRight, r.yTop}; }

    HWND client = NULLHANDLE;
    FONTMETRICS metrics{};
};

TEST_F(LayerPaint, TextLandsInItsCellsAndEraseClearsIt)
{
    drawRows({"Hello", "", "ab"});
    EXPECT_EQ(screen(), (std::vector<std::string>{"Hello", "", "ab", ""}));
    // The glyphs sit inside their cells: row 0 covers y 44..60, x 0..40;
    // the top four pixels of the client stay empty.
    EXPECT_GT(ink(0, 44, 40, 60), 0);
    EXPECT_EQ(ink(40, 44, 160, 60) + ink(0, 60, 160, 64), 0);

    const HPS hps = WinGetPS(client);
    EXPECT_TRUE(GpiErase(hps));
    WinReleasePS(hps);
    EXPECT_EQ(screen(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(ink(0, 0, 160, 64), 0);
}

TEST_F(LayerPaint, OverwritingReplacesCells)
{
    drawRows({"abcdef"});
    const HPS hps = WinGetPS(client);
    POINTL at{16, baseline(0)};
    GpiCharStringAt(hps, &at, 2, "XY");
    WinReleasePS(hps);
    EXPECT_EQ(pm::inspect::textRow(client, baseline(0)), "abXYef");
}

// A run of text takes the cells it meets inside the clip and replaces every
// cell it overlaps, on the grid or off it. Cells off the grid do not read as
// text, so "X" at x 12 shows only as the cells it removed.
TEST_F(LayerPaint, TextReplacesTheCellsItOverlapsInsideTheClip)
{
    struct Step {
        LONG x;
        const char* text;
        RECTL clip;  // client coordinates
        const char* row;  // row 0 afterwards
    };
    const RECTL all{0, 0, 160, 64};
    const Step steps[] = {
        {0, "abcdefgh", all, "abcdefgh"},
        {12, "XY", all, "a   efgh"},              // X and Y straddle b|c and c|d
        {16, "Z", all, "a Z efgh"},               // Z overlaps X and Y
        {0, "12345678", {12, 0, 28, 64}, "a234efgh"},  // only cells 1 to 3 meet the clip
        {-4, "pq", all, "  34efgh"},              // p and q straddle a and 2
        {0, "mnop", {0, 0, 160, 20}, "  34efgh"}, // the clip misses row 0
        {56, "tuvw", all, "  34efgtuvw"},         // past the old end
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        // Painting clips to the invalid area.
        WinInvalidateRect(client, &step.clip, FALSE);
        const HPS hps = WinBeginPaint(client, NULLHANDLE, nullptr);
        POINTL at{step.x, baseline(0)};
        GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(step.text)), step.text);
        WinEndPaint(hps);
        EXPECT_EQ(pm::inspect::textRow(client, baseline(0)), step.row);
    }
}

TEST_F(LayerPaint, InvalidAreasAddUpClippedToTheClient)
{
    paintedArea();
    RECTL a{10, 10, 20, 20};
    RECTL b{100, 30, 400, 50};
    WinInvalidateRect(client, &a, FALSE);
    WinInvalidateRect(client, &b, FALSE);
    EXPECT_EQ(edges(paintedArea()), (std::vector<LONG>{10, 10, 160, 50}));
    EXPECT_EQ(edges(paintedArea()), (std::vector<LONG>{0, 0, 0, 0}));  // valid now
}

// A paint draws only inside the invalid area: a row outside it keeps its
// old text and pixels.
TEST_F(LayerPaint, BeginPaintClipsToTheInvalidArea)
{
    drawRows({"keep", "old"});
    paintedArea();
    RECTL second{0, baseline(1) - 4, 160, baseline(1) + 12};
    WinInvalidateRect(client, &second, FALSE);
    const int inkBefore = ink(0, 44, 160, 64);
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg != WM_PAINT)
            return std::nullopt;
        RECTL area{};
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &area);
        EXPECT_EQ(edges(area), edges(second));
        GpiErase(hps);
        for (int r = 0; r < 2; ++r) {
            POINTL at{0, baseline(r)};
            GpiCharStringAt(hps, &at, 3, "NEW");
        }
        WinEndPaint(hps);
        return MRESULT{nullptr};
    };
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(screen(), (std::vector<std::string>{"keep", "NEW", "", ""}));
    EXPECT_EQ(ink(0, 44, 160, 64), inkBefore);
}

TEST_F(LayerPaint, UpdateWindowPaintsAtOnceOnlyWhenInvalid)
{
    paintedArea();
    trace.clear();
    EXPECT_TRUE(WinUpdateWindow(client));
    EXPECT_EQ(count(WM_PAINT, Sent), 0);
    WinInvalidateRect(client, nullptr, FALSE);
    EXPECT_TRUE(WinUpdateWindow(client));
    EXPECT_EQ(count(WM_PAINT, Sent), 1);
}

// Scrolling moves pixels and text together, drops what leaves the client,
// and invalidates the uncovered band together with an area that was
// already waiting, moved along.
TEST_F(LayerPaint, ScrollMovesPixelsTextAndInvalidArea)
{
    struct Case {
        LONG dy;
        int probe;  // a row whose cell stays inside the client
        std::vector<std::string> screen;
        RECTL band;
        RECTL pending;  // the waiting area after the move
    };
    const std::vector<Case> cases{
        {16, 1, {"r1", "r2", "r3", ""}, {0, 0, 160, 16}, {0, 36, 10, 46}},
        {-16, 1, {"", "r0", "r1", "r2"}, {0, 48, 160, 64}, {0, 4, 10, 14}},
        {32, 2, {"r2", "r3", "", ""}, {0, 0, 160, 32}, {0, 52, 10, 62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dy " + std::to_string(c.dy));
        const HPS hps = WinGetPS(client);
        GpiErase(hps);
        WinReleasePS(hps);
        drawRows({"r0", "r1", "r2", "r3"});
        paintedArea();
        const int probeInk = ink(0, baseline(c.probe) - 4, 160, baseline(c.probe) + 12);
        RECTL waiting{0, 20, 10, 30};
        WinInvalidateRect(client, &waiting, FALSE);

        RECTL band{};
        EXPECT_EQ(WinScrollWindow(client, 0, c.dy, nullptr, nullptr, NULLHANDLE, &band, SW_INVALIDATERGN), 2);
        EXPECT_EQ(edges(band), edges(c.band));
        EXPECT_EQ(screen(), c.screen);
        EXPECT_GT(probeInk, 0);
        EXPECT_EQ(ink(0, baseline(c.probe) - 4 + c.dy, 160, baseline(c.probe) + 12 + c.dy), probeInk);
        EXPECT_EQ(ink(c.band.xLeft, c.band.yBottom, c.band.xRight, c.band.yTop), 0);
        RECTL expected = c.band;
        expected.yBottom = std::min(expected.yBottom, c.pending.yBottom);
        expected.yTop = std::max(expected.yTop, c.pending.yTop);
        EXPECT_EQ(edges(paintedArea()), edges(expected));
    }
}

TEST_F(LayerPaint, ScrollWithoutInvalidatingLeavesTheBandValid)
{
    paintedArea();
    RECTL band{};
    WinScrollWindow(client, 0, 16, nullptr, nullptr, NULLHANDLE, &band, 0);
    EXPECT_EQ(edges(band), (std::vector<LONG>{0, 0, 160, 16}));
    EXPECT_EQ(edges(paintedArea()), (std::vector<LONG>{0, 0, 0, 0}));
}

TEST_F(LayerPaint, PresentationSpaceFonts)
{
    char text[] = "12.Terminus";
    ASSERT_TRUE(WinSetPresParam(client, PP_FONTNAMESIZE, sizeof text, text));
    const HPS hps = WinGetPS(client);
    FONTMETRICS m{};
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof m, &m));
    EXPECT_EQ(m.sNominalPointSize, 120);

    FATTRS attrs{};
    attrs.usRecordLength = sizeof attrs;
    std::strcpy(attrs.szFacename, "Terminus");
    attrs.lMaxBaselineExt = 16;
    attrs.lAveCharWidth = 8;
    attrs.usCodePage = 1252;
    EXPECT_EQ(GpiCreateLogFont(hps, nullptr, 10, &attrs), GPI_ERROR);
    attrs.usCodePage = 437;
    EXPECT_EQ(GpiCreateLogFont(hps, nullptr, 10, &attrs), FONT_MATCH);
    EXPECT_FALSE(GpiSetCharSet(hps, 11));
    EXPECT_TRUE(GpiSetCharSet(hps, 10));
    EXPECT_TRUE(GpiDeleteSetId(hps, 10));
    EXPECT_FALSE(GpiDeleteSetId(hps, 10));
    EXPECT_TRUE(WinReleasePS(hps));
    EXPECT_FALSE(WinReleasePS(hps));
    EXPECT_EQ(lastError(), PMERR_INVALID_HPS);
}

}  // namespace
