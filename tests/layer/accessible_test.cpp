// What a screen reader is told of a client: its lines from the text drawn
// there, the cursor as the caret, and only what changed since it was last
// told (the words drawn anew, the lines a scroll moved, the selection).
#include "tests/support/layer_fixture.h"

#include "platform/device.h"

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A client of 20 x 4 cells of the default font (8 x 16, descender 4), with a
// screen reader listening.
class LayerAccessible : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        device.listenAsScreenReader(true);
        frame = createSized(&client, 160, 64);
        pm::inspect::runUntilIdle(hab);
        device.takeToldLines();
    }

    static LONG baseline(int row) { return 64 - (row + 1) * 16; }

    void draw(int row, LONG column, const std::string& text)
    {
        const HPS hps = WinGetPS(client);
        POINTL at{column * 8, baseline(row)};
        GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), text.c_str());
        WinReleasePS(hps);
    }

    // The cursor on a cell, as an editor puts it: the cell's rectangle.
    void cursorOn(int row, LONG column)
    {
        WinCreateCursor(client, column * 8, baseline(row) - 4, 8, 16, CURSOR_SOLID, nullptr);
        WinShowCursor(client, TRUE);
    }

    Lines told()
    {
        pm::inspect::runUntilIdle(hab);
        return device.takeToldLines();
    }

    Lines lines() const { return device.accessibleText() ? device.accessibleText()->lines : Lines{}; }

    static std::string blanks(std::size_t n) { return std::string(n, ' '); }

    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

TEST_F(LayerAccessible, TheLinesAreTheCellsDrawnAndTheCaretIsTheCursorsCell)
{
    draw(0, 0, "00 41 42");
    draw(2, 3, "AB");
    cursorOn(0, 3);
    // Three words drawn in row 0 are one change from the first to the
    // last; one word in row 2, which starts at 42, is its own.
    EXPECT_EQ(told(), (Lines{"text 0|        |00 41 42", "text 45|  |AB", "caret 3|"}));
    EXPECT_EQ(lines(), (Lines{"00 41 42" + blanks(12), blanks(20), "   AB" + blanks(15), blanks(20)}));
    // Nothing changed, nothing is told.
    draw(0, 0, "00 41 42");
    EXPECT_EQ(told(), Lines{});
}

TEST_F(LayerAccessible, ADigitDrawnAnewTellsItsWordAndTheCaretsMove)
{
    draw(0, 0, "00 41 42");
    cursorOn(0, 3);
    told();
    draw(0, 3, "5");
    cursorOn(0, 4);
    EXPECT_EQ(told(), (Lines{"text 3|41|51", "caret 4|"}));
    // Two words apart stay two changes.
    draw(0, 0, "01 51 43");
    EXPECT_EQ(told(), (Lines{"text 0|00|01", "text 6|42|43"}));
    ASSERT_TRUE(WinSetCaretDescription(client, "offset 01, byte 51"));
    EXPECT_EQ(told(), Lines{"description|offset 01, byte 51"});
}

TEST_F(LayerAccessible, AScrollTellsTheLinesItMovesOutAndIn)
{
    for (int row = 0; row < 4; ++row)
        draw(row, 0, "line" + std::to_string(row));
    cursorOn(1, 0);
    told();
    const std::string line = blanks(15) + "\\n";
    // Up one row: line0 leaves at the top, line4 comes at the bottom; the
    // text under the caret changed though the cursor stayed.
    WinScrollWindow(client, 0, 16, nullptr, nullptr, NULLHANDLE, nullptr, 0);
    draw(3, 0, "line4");
    EXPECT_EQ(told(), (Lines{"text 0|line0" + line + "|", "text 63||line4" + line, "caret 21|"}));
    EXPECT_EQ(lines(), (Lines{"line1" + blanks(15), "line2" + blanks(15), "line3" + blanks(15), "line4" + blanks(15)}));
    // Down one row: line4 leaves at the bottom, line0 comes back at the top.
    WinScrollWindow(client, 0, -16, nullptr, nullptr, NULLHANDLE, nullptr, 0);
    draw(0, 0, "line0");
    EXPECT_EQ(told(), (Lines{"text 63|line4" + line + "|", "text 0||line0" + line, "caret 21|"}));
}

TEST_F(LayerAccessible, TheSelectionIsRunsOfWholeCellsCutToTheLines)
{
    // Columns 3..7 of row 1, and from column 18 past the right edge of row 2.
    const RECTL runs[] = {{24, baseline(1) - 4, 64, baseline(1) + 12}, {144, baseline(2) - 4, 200, baseline(2) + 12}};
    ASSERT_TRUE(WinSetTextSelection(client, 2, runs));
    EXPECT_EQ(told(), Lines{"selection 24+5 60+2"});
    ASSERT_TRUE(WinSetTextSelection(client, 0, nullptr));
    EXPECT_EQ(told(), Lines{"selection none"});

    EXPECT_FALSE(WinSetTextSelection(client, 1, nullptr));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(WinSetTextSelection(NULLHANDLE, 0, nullptr));
    EXPECT_FALSE(WinSetCaretDescription(NULLHANDLE, "x"));
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
}

TEST_F(LayerAccessible, ANewSizeTellsTheWholeTextAgain)
{
    draw(0, 0, "ab");
    told();
    RECTL r{0, 0, 80, 32};
    WinCalcFrameRect(frame, &r, FALSE);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, r.xRight - r.xLeft, r.yTop - r.yBottom, SWP_SIZE);
    const Lines now = told();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].substr(now[0].rfind('|')), "|" + blanks(10) + "\\n" + blanks(10) + "\\n");
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(LayerAccessible, AScreenReaderThatStartsListeningLaterIsToldEverything)
{
    device.listenAsScreenReader(false);
    draw(0, 0, "ab");
    EXPECT_EQ(told(), Lines{});
    device.listenAsScreenReader(true);
    draw(0, 5, "c");
    const Lines now = told();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].substr(0, 30), "text 0||ab   c" + blanks(14) + "\\n");
}

}  // namespace
