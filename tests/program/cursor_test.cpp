// The cell cursor, the click, the one-line scroll and the wait pointer, in
// the real program on the headless device.
#include "core/cursor.h"
#include "core/view_state.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 1024-byte document of zeros sized to a client of 592 by 420 pixels: 26
// lines of cells 8 by 16 with descender 4, the metrics of the examples.
class CursorOnClient : public ::testing::Test {
protected:
    CursorOnClient() : session_(optionsWithFile(writeTestFile("cursor1024.bin", std::vector<BYTE>(1024))))
    {
        session_.device().sizeClientTo(592, 420);
        session_.pump();
    }

    ViewState& vs() { return session_.state(); }

    ProgramSession session_;
};

TEST_F(CursorOnClient, ClientHasTheExampleMetrics)
{
    ASSERT_EQ(vs().clientHeight, 420);
    ASSERT_EQ(vs().linesPerPage, 26);
    ASSERT_EQ(vs().charWidth, 8);
    ASSERT_EQ(vs().charHeight, 16);
    ASSERT_EQ(vs().descender, 4);
}

TEST_F(CursorOnClient, ClickChoosesTheCellByBandsFromTheTop)
{
    const struct {
        LONG x, y;
        LONG cursorX, cursorY;
    } cases[] = {
        {47, 419, 40, 400}, {48, 404, 48, 400},  // line 0
        {48, 403, 48, 384},                      // inside line 0's cell, but line 1's band
        {0, 3, 0, -16}, {0, 0, 0, -16},          // below the last whole line
        {9, 4, 8, 0},                            // the last whole line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("click " + std::to_string(c.x) + "," + std::to_string(c.y));
        session_.click(c.x, c.y);
        EXPECT_EQ(vs().cursorX, c.cursorX);
        EXPECT_EQ(vs().cursorY, c.cursorY);
        const pm::inspect::CursorState cursor = pm::inspect::cursor(session_.client());
        EXPECT_EQ(cursor.x, c.cursorX);
        EXPECT_EQ(cursor.y, c.cursorY);
    }
}

TEST_F(CursorOnClient, ClickWithoutTheFocusOrOutsideTheClientKeepsTheCursor)
{
    session_.click(100, 300);
    const LONG x = vs().cursorX, y = vs().cursorY;

    session_.device().setFocus(false);
    session_.pump();
    session_.click(200, 200);
    EXPECT_EQ(vs().cursorX, x);
    EXPECT_EQ(vs().cursorY, y);

    session_.device().setFocus(true);
    session_.pump();
    for (const auto& [cx, cy] : {std::pair<LONG, LONG>{-1, 200}, {592, 200}, {100, 420}, {100, -5}}) {
        session_.click(cx, cy);
        EXPECT_EQ(vs().cursorX, x) << cx << "," << cy;
        EXPECT_EQ(vs().cursorY, y) << cx << "," << cy;
    }
    EXPECT_TRUE(session_.running());
}

TEST_F(CursorOnClient, CursorFollowsTheFocus)
{
    session_.device().setFocus(false);
    session_.pump();
    EXPECT_FALSE(pm::inspect::cursor(session_.client()).exists);

    vs().cursorX = 48;
    vs().cursorY = 384;
    session_.device().setFocus(true);
    session_.pump();
    const pm::inspect::CursorState cursor = pm::inspect::cursor(session_.client());
    EXPECT_TRUE(cursor.exists);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.x, 48);
    EXPECT_EQ(cursor.y, 384);
    EXPECT_EQ(cursor.cx, 8);
    EXPECT_EQ(cursor.cy, 16);
}

// The document's bytes are changed behind the screen's back; a line that
// is repainted shows the new bytes, a line that was only moved shows the old
// ones. So the screen tells which band the scroll repainted.
TEST_F(CursorOnClient, OneLineScrollRepaintsOnlyTheUncoveredLine)
{
    const std::vector<std::string> before = session_.screen();
    ASSERT_EQ(before.size(), 26u);
    const LONG bottomY = vs().clientHeight - 26 * 16 - vs().descender;
    vs().cursorY = bottomY;
    vs().cursorX = 6 * 8;
    session_.pump();
    overwriteDocumentBytes(0, std::vector<BYTE>(vs().docLength, 0xAB));

    session_.key(VK_DOWN);  // the bottom row scrolls the view down one line
    ASSERT_EQ(vs().topOffset, 16);
    std::vector<std::string> after = session_.screen();
    for (std::size_t r = 0; r + 1 < 26; ++r)
        EXPECT_EQ(after[r], before[r + 1]) << "row " << r << " was repainted";
    EXPECT_EQ(after[25].substr(0, 14), " 1A0  AB AB AB");
    EXPECT_EQ(vs().cursorY, bottomY);

    overwriteDocumentBytes(0, std::vector<BYTE>(vs().docLength, 0xCD));
    vs().cursorY = vs().clientHeight - 16 - vs().descender;
    session_.key(VK_UP);  // the top row scrolls back one line
    ASSERT_EQ(vs().topOffset, 0);
    const std::vector<std::string> back = session_.screen();
    EXPECT_EQ(back[0].substr(0, 14), " 000  CD CD CD");
    for (std::size_t r = 1; r < 26; ++r)
        EXPECT_EQ(back[r], after[r - 1]) << "row " << r << " was repainted";
}

// Without a file to load the pointer has never been the wait pointer.
TEST(BusyPointer, WaitPointerOnlyWhileBusy)
{
    ProgramSession session;
    const auto waits = [&session] {
        const std::vector<std::string>& log = session.device().log();
        return std::count(log.begin(), log.end(), "pointer wait");
    };
    session.post(WM_MOUSEMOVE);
    EXPECT_EQ(waits(), 0);
    session.state().busy = TRUE;
    session.post(WM_MOUSEMOVE);
    session.state().busy = FALSE;
    EXPECT_EQ(waits(), 1);
}

}  // namespace
