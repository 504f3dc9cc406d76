// Text colours: the glyphs' colour, a background painted under them or left
// alone, the default table and RGB values, as the pixels and the cells show.
#include "tests/support/layer_fixture.h"

#include <set>

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;

// A client of 20 x 4 cells of the default font (8 x 16, descender 4).
class LayerColours : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        createSized(&client, 160, 64);
        pm::inspect::runUntilIdle(hab);
    }

    static constexpr LONG BASELINE = 44;  // the top row's; its cells span y 40..56

    // Draws `text` at column `column` of the top row in a new presentation
    // space that `setUp` prepares.
    void draw(LONG column, const std::string& text, const std::function<void(HPS)>& setUp = nullptr)
    {
        const HPS hps = WinGetPS(client);
        if (setUp)
            setUp(hps);
        POINTL at{column * 8, BASELINE};
        GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), text.c_str());
        WinReleasePS(hps);
    }

    std::uint32_t pixel(LONG x, LONG y) const
    {
        const pm::Surface& s = *pm::inspect::clientSurface(client);
        return s.pixels[static_cast<std::size_t>((s.height - 1 - y) * s.width + x)];
    }

    // The colours of the pixels of one cell of the top row.
    std::set<std::uint32_t> cellPixels(LONG column) const
    {
        std::set<std::uint32_t> colours;
        for (LONG y = 40; y < 56; ++y)
            for (LONG x = column * 8; x < column * 8 + 8; ++x)
                colours.insert(pixel(x, y));
        return colours;
    }

    std::optional<pm::inspect::CellColours> cell(LONG column) const
    {
        return pm::inspect::cellColours(client, BASELINE, column);
    }

    HWND client = NULLHANDLE;
};

TEST_F(LayerColours, TextIsBlackWithoutABackgroundUnlessAsked)
{
    draw(0, "AB");
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(cell(0)->text, 0x000000u);
    EXPECT_EQ(cell(0)->background, std::nullopt);
    EXPECT_EQ(cellPixels(0), (std::set<std::uint32_t>{0x000000, WHITE}));
    EXPECT_EQ(cell(2), std::nullopt);
    EXPECT_EQ(cell(-1), std::nullopt);

    // A selection's highlight: white on dark blue, over every pixel of its
    // cells and no further.
    draw(2, "CD", [](HPS hps) {
        EXPECT_TRUE(GpiSetColor(hps, CLR_WHITE));
        EXPECT_TRUE(GpiSetBackColor(hps, CLR_DARKBLUE));
        EXPECT_TRUE(GpiSetBackMix(hps, BM_OVERPAINT));
    });
    for (LONG column : {2, 3}) {
        EXPECT_EQ(cell(column)->text, WHITE);
        EXPECT_EQ(cell(column)->background, 0x000080u);
        EXPECT_EQ(cellPixels(column), (std::set<std::uint32_t>{WHITE, 0x000080}));
    }
    EXPECT_EQ(pixel(32, 48), WHITE);
    EXPECT_EQ(pixel(20, 39), WHITE);
    EXPECT_EQ(pixel(20, 56), WHITE);
    EXPECT_EQ(pm::inspect::textRow(client, BASELINE), "ABCD");

    // Text that leaves the background alone keeps the highlight under it,
    // cell by cell.
    draw(5, "F", [](HPS hps) {
        GpiSetBackColor(hps, CLR_GREEN);
        GpiSetBackMix(hps, BM_OVERPAINT);
    });
    draw(1, "vwxyz", [](HPS hps) { GpiSetColor(hps, CLR_RED); });
    const std::optional<std::uint32_t> under[] = {std::nullopt, 0x000080, 0x000080, std::nullopt, 0x00FF00};
    for (LONG column = 1; column <= 5; ++column) {
        EXPECT_EQ(cell(column)->text, 0xFF0000u) << column;
        EXPECT_EQ(cell(column)->background, under[column - 1]) << column;
    }
    EXPECT_TRUE(cellPixels(3).contains(0x000080));
    EXPECT_EQ(pm::inspect::textRow(client, BASELINE), "Avwxyz");
}

// After the switch to RGB values a colour is its value; one chosen from the
// table before stays what it was. The table and the mix refuse strangers.
TEST_F(LayerColours, RgbValuesAndTheDefaultTable)
{
    draw(0, "A", [](HPS hps) {
        EXPECT_TRUE(GpiSetBackColor(hps, CLR_YELLOW));
        EXPECT_TRUE(GpiSetBackMix(hps, BM_OVERPAINT));
        EXPECT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr));
        EXPECT_TRUE(GpiSetColor(hps, 0x123456));
    });
    EXPECT_EQ(cell(0)->text, 0x123456u);
    EXPECT_EQ(cell(0)->background, 0xFFFF00u);

    const HPS hps = WinGetPS(client);
    EXPECT_FALSE(GpiSetColor(hps, 16));
    EXPECT_EQ(lastError(), PMERR_INVALID_COLOR);
    EXPECT_FALSE(GpiSetColor(hps, 0x123456));
    EXPECT_FALSE(GpiSetBackMix(hps, 7));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(GpiCreateLogColorTable(hps, 0, 1, 0, 0, nullptr));
    EXPECT_TRUE(GpiSetColor(hps, CLR_PALEGRAY));
    WinReleasePS(hps);
    EXPECT_FALSE(GpiSetColor(hps, CLR_BLACK));
    EXPECT_EQ(lastError(), PMERR_INVALID_HPS);

    // A new presentation space starts over: black text, nothing behind it.
    draw(1, "B");
    EXPECT_EQ(cell(1)->text, 0x000000u);
    EXPECT_EQ(cell(1)->background, std::nullopt);
}

// New colours for indexes: CLR_DEFAULT text is CLR_NEUTRAL's, its background
// and erasing CLR_BACKGROUND's, in RGB mode too; a scroll uncovers the
// colour the client was last erased with. Tables that do not fit are
// refused and change nothing.
TEST_F(LayerColours, ATableOfIndexesGivesTheDefaultsAndTheErase)
{
    const LONG black = 0x000000, white = 0xFFFFFF;
    draw(0, "A", [&](HPS hps) {
        EXPECT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, CLR_BACKGROUND, 1, &black));
        EXPECT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, CLR_NEUTRAL, 1, &white));
        EXPECT_TRUE(GpiErase(hps));
        EXPECT_TRUE(GpiSetBackMix(hps, BM_OVERPAINT));
        EXPECT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr));
    });
    EXPECT_EQ(cell(0)->text, 0xFFFFFFu);
    EXPECT_EQ(cell(0)->background, 0x000000u);
    EXPECT_EQ(pixel(159, 0), 0x000000u);
    WinScrollWindow(client, 0, 16, nullptr, nullptr, NULLHANDLE, nullptr, 0);
    EXPECT_EQ(pixel(0, 0), 0x000000u);

    const HPS hps = WinGetPS(client);
    const LONG table[] = {0x111111, 0x222222};
    EXPECT_FALSE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, 15, 2, table));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, 0, 1, nullptr));
    const LONG tooLarge = 0x1000000;
    EXPECT_FALSE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, 0, 1, &tooLarge));
    EXPECT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, 1, 2, table));
    EXPECT_TRUE(GpiSetColor(hps, CLR_RED));
    POINTL at{8, BASELINE};
    GpiCharStringAt(hps, &at, 1, "B");
    WinReleasePS(hps);
    EXPECT_EQ(cell(1)->text, 0x222222u);
}

}  // namespace
