// The window fits itself to whole cells: WM_SIZE chooses the bytes per line,
// UM_RELAYOUT snaps the frame, and the exchange runs through the real queue.
#include "core/view_state.h"
#include "tests/support/program_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Posts = MessageLog::Table;
constexpr MessageLog::How posted = MessageLog::posted;

// The default font has cells of 8 by 16 pixels with a descender of 4; a
// document of 1024 bytes at 16 bytes per line has three address digits and
// lines of 74 cells.
class FittingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.state().charWidth, 8);
        ASSERT_EQ(s.state().charHeight, 16);
        ASSERT_EQ(s.state().descender, 4);
        path_ = s.path("doc.bin");
        std::ofstream(path_, std::ios::binary) << std::string(1024, 'x');
        s.post(UM_LOADFILE, MPFROMP(path_.c_str()));
        ASSERT_EQ(s.state().addressDigits, 3u);
    }

    // The user sizes the frame so that the client is cx by cy.
    Posts sizeTo(LONG cx, LONG cy)
    {
        MessageLog log(s.client());
        s.device().sizeClientTo(cx, cy);
        s.pump();
        return log.posts();
    }

    SWP frame()
    {
        SWP swp{};
        WinQueryWindowPos(s.frame(), &swp);
        return swp;
    }

    std::vector<ULONG> columnsInUse()
    {
        const ViewState& vs = s.state();
        return {vs.columnTable, vs.columnTable + vs.groupCount + 2};
    }

    ProgramSession s;
    std::string path_;
};

// 700 x 420: 87 columns hold 16 bytes a line (74 cells), not 24 (108); the
// relayout asks for 592 x 420, where 74 = 74 and 416 = 26 lines exactly.
TEST_F(FittingTest, ClientSnapsToTheWidestLineThatFits)
{
    const Posts posts = sizeTo(700, 420);
    EXPECT_EQ(posts, (Posts{{UM_MAKECURSOR, posted}, {UM_RELAYOUT, posted}, {UM_MAKECURSOR, posted}}));
    const ViewState& vs = s.state();
    EXPECT_EQ(vs.clientWidth, 592);
    EXPECT_EQ(vs.clientHeight, 420);
    EXPECT_EQ(vs.columnsPerLine, 74);
    EXPECT_EQ(vs.linesPerPage, 26);
    EXPECT_EQ(vs.bytesPerLine, 16u);
    EXPECT_NE(vs.lineBuffer, nullptr);
    EXPECT_EQ(vs.lineBufferSize, 84u);
    // Every WM_SIZE puts the cursor on the first digit of the top line.
    EXPECT_EQ(vs.cursorX, 6 * 8);
    EXPECT_EQ(vs.cursorY, 420 - 16 - 4);
}

TEST_F(FittingTest, HeightWithARemainderShrinksToWholeLines)
{
    sizeTo(592, 430);
    EXPECT_EQ(s.state().clientWidth, 592);
    EXPECT_EQ(s.state().clientHeight, 420);
    EXPECT_EQ(s.state().lineBufferSize, 84u);
}

// 864 x 420 is already the exact size of 24 bytes a line: the line buffer is
// sized at once, and the relayout only rebuilds the table for the new line;
// it asks for the same frame, so no further WM_SIZE comes.
TEST_F(FittingTest, ExactFitOfAnotherLineLengthRebuildsTheTable)
{
    sizeTo(592, 420);
    const Posts posts = sizeTo(864, 420);
    EXPECT_EQ(posts, (Posts{{UM_MAKECURSOR, posted}, {UM_RELAYOUT, posted}}));
    const ViewState& vs = s.state();
    EXPECT_EQ(vs.bytesPerLine, 24u);
    EXPECT_EQ(vs.groupCount, 3u);
    EXPECT_EQ(columnsInUse(), (std::vector<ULONG>{6, 32, 58, 81, 83}));
    EXPECT_EQ(vs.clientWidth, 864);
    EXPECT_EQ(vs.lineBufferSize, 118u);
    EXPECT_EQ(vs.lastLineIndex, 42u);
}

// Narrower than the 8-byte line: 8 bytes stay, and the frame widens to it.
TEST_F(FittingTest, ClientTooNarrowWidensToTheEightByteLine)
{
    sizeTo(100, 420);
    EXPECT_EQ(s.state().bytesPerLine, 8u);
    EXPECT_EQ(s.state().clientWidth, (3 + 37) * 8);
}

// Minimized, only the size is noted: no cursor move, no relayout, the same
// line buffer. Restored, the window fits as before.
TEST_F(FittingTest, MinimizedFrameOnlyNotesTheSize)
{
    sizeTo(592, 420);
    ViewState& vs = s.state();
    const CHAR* buffer = vs.lineBuffer;
    vs.cursorX = 77;
    MessageLog log(s.client());
    s.device().minimize();
    s.pump();
    EXPECT_EQ(log.posts(), Posts{});
    EXPECT_EQ(vs.lineBuffer, buffer);
    EXPECT_EQ(vs.cursorX, 77);
    EXPECT_EQ(vs.bytesPerLine, 16u);

    s.device().restore();
    s.pump();
    EXPECT_EQ(vs.clientWidth, 592);
    EXPECT_EQ(vs.clientHeight, 420);
    EXPECT_EQ(vs.cursorX, 6 * 8);
}

// A wide client never gets 160 bytes a line.
TEST(FittingWide, MostBytesPerLineIs152)
{
    SessionOptions options;
    options.screenWidth = 8000;
    ProgramSession s(options);
    s.device().sizeClientTo(7000, 420);
    s.pump();
    EXPECT_EQ(s.state().bytesPerLine, 152u);
    EXPECT_EQ(s.state().columnsPerLine, 650);
    EXPECT_EQ(s.state().lineBufferSize, 660u);
}

// On a screen narrower than the 8-byte line the frame goes to x = 3 and is
// cut to the screen width plus a border; no exact fit is ever reached, and
// the lines are still painted whole.
TEST(FittingNarrowScreen, FrameWiderThanTheScreenIsClamped)
{
    SessionOptions options;
    options.screenWidth = 300;
    ProgramSession s(options);
    const std::string path = s.path("doc.bin");
    std::ofstream(path, std::ios::binary) << std::string(1024, 'x');
    s.post(UM_LOADFILE, MPFROMP(path.c_str()));
    const ViewState& vs = s.state();
    SWP swp{};
    WinQueryWindowPos(s.frame(), &swp);
    EXPECT_EQ(swp.x, 3);
    EXPECT_EQ(swp.cx, 300 + vs.sizeBorderX);
    EXPECT_EQ(vs.bytesPerLine, 8u);
    EXPECT_LT(vs.columnsPerLine, 40);
    EXPECT_TRUE(s.running());
    ASSERT_NE(vs.lineBuffer, nullptr);
    // The last line painted is whole: offset, eight bytes, eight characters.
    const std::string last = vs.lineBuffer;
    EXPECT_EQ(last.size(), 39u);
    EXPECT_EQ(last.substr(4), "  78 78 78 78 78 78 78 78  xxxxxxxx");
    EXPECT_GT(vs.lineBufferSize, std::string(vs.lineBuffer).size());
    EXPECT_EQ(s.screen().at(0).substr(0, 10), " 000  78 7");
}

}  // namespace
