// The cursor cell model and the navigation keys.
//
// The model is checked as plain arithmetic on a prepared view state; the keys
// run in the real program on the headless device, through the queue, so that
// every key they post is handled as one from the keyboard would be.
//
// Index: the cell model's table of columns; keys through the queue on a
// document of a few pages (Tab and Backtab, F8, the horizontal and vertical
// moves, the page and Ctrl keys, Enter), on one of a thousand bytes (Ctrl+End),
// on one page, on the largest document; the dispatch of released, Alt and
// unknown keys.
#include "core/cell_model.h"
#include "core/keys.h"
#include "core/view_state.h"
#include "tests/support/program_session.h"
#include "tests/support/sparse_document.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> counting(std::size_t n)
{
    std::vector<BYTE> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

// 16 bytes per line with four address digits: table 7, 33, 56, 58; cells of
// 8 by 16 pixels with descender 4 on a client of 75 columns and 26 lines.
void prepareModelState(ULONG topOffset)
{
    ViewState& vs = viewState;
    vs = ViewState{};
    vs.bytesPerLine = 16;
    vs.groupCount = 2;
    vs.addressDigits = 4;
    const ULONG table[] = {7, 33, 56, 58};
    std::memcpy(vs.columnTable, table, sizeof table);
    vs.charWidth = 8;
    vs.charHeight = 16;
    vs.descender = 4;
    vs.clientWidth = 600;
    vs.clientHeight = 420;
    vs.linesPerPage = 26;
    vs.columnsPerLine = 75;
    vs.topOffset = topOffset;
    vs.docLength = 4660;
}

struct CellCase {
    LONG column;
    CellArea area;
    ULONG group;
    int digitIndex;
    ULONG byteOffset;  // for row 2 at topOffset 5; only for digits and characters
};

TEST(CellModel, ColumnsMapToAreasDigitsAndBytes)
{
    const CellCase cases[] = {
        {0, CellArea::Blank, 0, 2, 0},
        {1, CellArea::Address, 0, 2, 0},
        {4, CellArea::Address, 0, 2, 0},
        {5, CellArea::Blank, 0, 2, 0},
        {7, CellArea::Hex, 0, 0, 37},       // high digit of byte 0
        {8, CellArea::Hex, 0, 1, 37},       // its low digit
        {9, CellArea::Hex, 0, 2, 0},        // blank between bytes
        {28, CellArea::Hex, 0, 0, 44},      // byte 7
        {30, CellArea::Hex, 0, 2, 0},       // separator: blank, bar, blank
        {31, CellArea::Hex, 0, 2, 0},
        {32, CellArea::Hex, 0, 2, 0},
        {33, CellArea::Hex, 1, 0, 45},      // byte 8 starts group 1
        {55, CellArea::Hex, 1, 1, 52},      // low digit of byte 15
        {56, CellArea::HexEnd, 0, 2, 0},
        {57, CellArea::Blank, 0, 2, 0},
        {58, CellArea::Character, 0, 2, 37},
        {73, CellArea::Character, 0, 2, 52},
        {74, CellArea::Spare, 0, 2, 0},
        {75, CellArea::Beyond, 0, 2, 0},
    };
    prepareModelState(5);
    for (const CellCase& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column));
        placeCursor(2, c.column);
        const CursorCell cell = cursorCell();
        EXPECT_EQ(cell.row, 2);
        EXPECT_EQ(cell.column, c.column);
        EXPECT_EQ(cell.area, c.area);
        if (c.area == CellArea::Hex) {
            EXPECT_EQ(cell.group, c.group);
            EXPECT_EQ(cell.digitIndex, c.digitIndex);
        }
        if (c.area == CellArea::Character || (c.area == CellArea::Hex && c.digitIndex != 2)) {
            EXPECT_EQ(cell.byteOffset, c.byteOffset);
        }
    }
}

// ---------------------------------------------------------------------------
// Keys through the queue
// ---------------------------------------------------------------------------

// A session on a document whose size gives four address digits and the
// table 7, 33, 56, 58 (4660 bytes: the last line starts at 0x1230).
class KeysOnDocument : public ::testing::Test {
protected:
    explicit KeysOnDocument(std::size_t length = 4660, const char* name = "nav4660.bin")
        : session_(optionsWithFile(writeTestFile(name, counting(length))))
    {
    }

    ViewState& vs() { return session_.state(); }
    LONG column() const { return viewState.cursorX / viewState.charWidth; }
    LONG row() const { return cursorCell().row; }
    void moveTo(LONG r, LONG c)
    {
        placeCursor(r, c);
        session_.pump();
    }

    ProgramSession session_;
};

TEST_F(KeysOnDocument, LayoutIsTheOneTheTablesAssume)
{
    ASSERT_EQ(vs().docLength, 4660u);
    ASSERT_EQ(vs().addressDigits, 4u);
    ASSERT_EQ(vs().bytesPerLine, 16u);
    EXPECT_EQ(std::vector<ULONG>(vs().columnTable, vs().columnTable + 4), (std::vector<ULONG>{7, 33, 56, 58}));
    EXPECT_EQ(vs().columnsPerLine, 75);
    EXPECT_EQ(vs().charWidth, 8);
    EXPECT_EQ(vs().charHeight, 16);
    EXPECT_EQ(vs().descender, 4);
}

TEST_F(KeysOnDocument, TabAndBacktabStops)
{
    const struct {
        USHORT vk;
        LONG from;
        LONG to;
    } cases[] = {
        {VK_TAB, 0, 7},      {VK_TAB, 3, 7},      {VK_TAB, 7, 33},     {VK_TAB, 33, 58},  // 56 is no stop
        {VK_TAB, 50, 58},    {VK_TAB, 58, 74},    {VK_TAB, 74, 74},
        {VK_BACKTAB, 74, 58}, {VK_BACKTAB, 58, 33}, {VK_BACKTAB, 57, 33}, {VK_BACKTAB, 33, 7},
        {VK_BACKTAB, 10, 7}, {VK_BACKTAB, 7, 0},   {VK_BACKTAB, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.vk == VK_TAB ? "Tab from " : "Backtab from ") + std::to_string(c.from));
        moveTo(3, c.from);
        session_.key(c.vk);
        EXPECT_EQ(column(), c.to);
        EXPECT_EQ(row(), 3);
    }
}

TEST_F(KeysOnDocument, F8SwitchesBetweenDigitsAndCharacter)
{
    const struct {
        LONG from;
        LONG to;
    } cases[] = {{7, 58}, {8, 58}, {54, 73}, {55, 73}, {30, 30}, {56, 74}, {65, 28}, {66, 33}, {2, 2}, {74, 74}};
    for (const auto& c : cases) {
        SCOPED_TRACE("F8 from " + std::to_string(c.from));
        moveTo(1, c.from);
        session_.key(VK_F8);
        EXPECT_EQ(column(), c.to);
        EXPECT_EQ(row(), 1);
    }
}

TEST_F(KeysOnDocument, HorizontalMovesStopOrWrap)
{
    moveTo(2, 0);
    session_.key(VK_LEFT);
    EXPECT_EQ(column(), 0);  // no wrap to the row above
    EXPECT_EQ(row(), 2);

    session_.key(VK_END);
    EXPECT_EQ(column(), 74);
    session_.key(VK_RIGHT);  // the last column wraps to the next row's first digit
    EXPECT_EQ(column(), 7);
    EXPECT_EQ(row(), 3);

    session_.key(VK_HOME);
    EXPECT_EQ(column(), 0);
    session_.key(VK_BACKSPACE);  // column 0: end of the row above
    EXPECT_EQ(column(), 74);
    EXPECT_EQ(row(), 2);
    session_.key(VK_BACKSPACE);
    EXPECT_EQ(column(), 73);
    EXPECT_EQ(vs().docLength, 4660u);  // nothing was deleted
}

TEST_F(KeysOnDocument, BackspaceInColumnZeroOfTheTopRowAtTheStart)
{
    moveTo(0, 0);
    session_.key(VK_BACKSPACE);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(column(), 74);
    EXPECT_EQ(vs().topOffset, 0);
}

TEST_F(KeysOnDocument, VerticalMovesScrollAtTheEdgeRows)
{
    const LONG bottom = vs().linesPerPage - 1;
    moveTo(bottom, 7);
    session_.key(VK_DOWN);
    EXPECT_EQ(vs().topOffset, 16);
    EXPECT_EQ(row(), bottom);  // the cursor stays on its cell, now one byte row further
    EXPECT_EQ(session_.screen()[static_cast<std::size_t>(bottom)].substr(0, 5), " 0190");

    moveTo(0, 7);
    session_.key(VK_UP);
    EXPECT_EQ(vs().topOffset, 0);
    session_.key(VK_UP);  // top row at offset 0: nothing
    EXPECT_EQ(vs().topOffset, 0);
    EXPECT_EQ(row(), 0);

    session_.key(VK_DOWN);
    EXPECT_EQ(row(), 1);
    session_.key(VK_PAGEDOWN, KC_CTRL);
    EXPECT_EQ(row(), bottom);
    session_.key(VK_PAGEUP, KC_CTRL);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(column(), 7);
}

TEST_F(KeysOnDocument, PageKeysAndCtrlViewKeys)
{
    const ULONG page = static_cast<ULONG>(vs().linesPerPage) * 16;
    session_.key(VK_PAGEDOWN);
    EXPECT_EQ(vs().topOffset, page);
    session_.key(VK_PAGEUP);
    EXPECT_EQ(vs().topOffset, 0);
    session_.key(VK_PAGEUP);
    EXPECT_EQ(vs().topOffset, 0);

    vs().topOffset = 5;  // as after an offset jump
    session_.key(VK_PAGEUP);
    EXPECT_EQ(vs().topOffset, 0);

    session_.key(VK_DOWN, KC_CTRL);
    EXPECT_EQ(vs().topOffset, 16);
    session_.key(VK_UP, KC_CTRL);
    EXPECT_EQ(vs().topOffset, 0);
    session_.key(VK_UP, KC_CTRL);
    EXPECT_EQ(vs().topOffset, 0);

    session_.key(VK_END, KC_CTRL);
    const std::vector<std::string> screen = session_.screen();
    EXPECT_EQ(screen[static_cast<std::size_t>(vs().linesPerPage - 1)].substr(0, 5), " 1230");  // last line at the bottom
    session_.key(VK_HOME, KC_CTRL);
    EXPECT_EQ(vs().topOffset, 0);
    EXPECT_EQ(session_.screen()[0].substr(0, 5), " 0000");
}

TEST_F(KeysOnDocument, PageDownStopsWhenNothingLiesBelowThePage)
{
    session_.key(VK_END, KC_CTRL);
    const std::uint64_t end = vs().topOffset;
    session_.key(VK_PAGEDOWN);
    EXPECT_EQ(vs().topOffset, end);
    moveTo(vs().linesPerPage - 1, 7);
    session_.key(VK_DOWN);  // bottom row at the end: only the cursor is shown again
    EXPECT_EQ(vs().topOffset, end);
    EXPECT_EQ(row(), vs().linesPerPage - 1);
}

TEST_F(KeysOnDocument, EnterAdvancesToTheAreaOfTheNextRow)
{
    const struct {
        LONG from;
        LONG to;
    } cases[] = {{7, 7}, {40, 7}, {56, 7}, {58, 58}, {74, 58}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Enter from " + std::to_string(c.from));
        moveTo(4, c.from);
        session_.key(VK_NEWLINE);
        EXPECT_EQ(column(), c.to);
        EXPECT_EQ(row(), 5);
    }
    // Left of the hex area Enter is an ordinary typed character: on a blank
    // it only moves on, on the top row's address digits it beeps.
    moveTo(4, 5);
    session_.key(VK_ENTER);
    EXPECT_EQ(column(), 6);
    EXPECT_EQ(row(), 4);
    session_.device().clearLog();
    moveTo(0, 2);
    session_.key(VK_NEWLINE);
    EXPECT_EQ(session_.device().log(), (std::vector<std::string>{"beep"}));
    EXPECT_EQ(column(), 2);
}

// Ctrl+End on the line grid of 24 bytes and 10 lines, and of 16 bytes.
class CtrlEndOnThousandBytes : public KeysOnDocument {
protected:
    CtrlEndOnThousandBytes() : KeysOnDocument(1000, "nav1000.bin") {}
    void sizeTo(LONG cx, LONG cy)
    {
        session_.device().sizeClientTo(cx, cy);
        session_.pump();
    }
};

TEST_F(CtrlEndOnThousandBytes, PutsTheLastByteOnTheBottomRow)
{
    const struct {
        ULONG bytesPerLine;
        ULONG docLength;
        ULONG topOffset;
        ULONG expected;
    } cases[] = {
        {24, 1000, 960, 768}, {24, 1000, 5, 773}, {24, 100, 0, 0}, {24, 100, 96, 0}, {16, 1000, 960, 848},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytesPerLine) + " per line, length " + std::to_string(c.docLength) +
                     ", top " + std::to_string(c.topOffset));
        sizeTo(c.bytesPerLine == 24 ? 864 : 592, 10 * 16 + 4);
        ASSERT_EQ(vs().bytesPerLine, c.bytesPerLine);
        ASSERT_EQ(vs().linesPerPage, 10);
        vs().docLength = c.docLength;  // a shorter view of the same block
        vs().topOffset = c.topOffset;
        session_.key(VK_END, KC_CTRL);
        EXPECT_EQ(vs().topOffset, c.expected);
        vs().docLength = 1000;
    }
}

// A document of exactly one page: VK_DOWN at the bottom finds nothing below
// the page, Ctrl+VK_DOWN moves the view until the top row holds the last line.
class KeysOnOnePage : public KeysOnDocument {
protected:
    KeysOnOnePage() : KeysOnDocument(25 * 16, "nav400.bin") {}
};

TEST_F(KeysOnOnePage, CtrlDownScrollsPastTheEndWhereDownDoesNot)
{
    ASSERT_EQ(vs().linesPerPage, 25);
    moveTo(24, 7);
    session_.key(VK_DOWN);
    EXPECT_EQ(vs().topOffset, 0);
    session_.key(VK_RIGHT);
    session_.key(VK_END);
    session_.key(VK_RIGHT);  // wraps; the posted VK_DOWN has nothing to scroll
    EXPECT_EQ(row(), 24);
    EXPECT_EQ(column(), static_cast<LONG>(vs().columnTable[0]));
    for (int i = 0; i < 30; ++i)
        session_.key(VK_DOWN, KC_CTRL);
    EXPECT_EQ(vs().topOffset, 384);  // the last line on the top row
}

// The largest document, 4 GiB - 1 bytes, at 16 bytes per line: eight
// address digits and 25 lines. Offsets from 2 GiB on are out of reach of a
// signed 32-bit number; every key must treat them as it treats any other,
// and no sum of an offset and a page may wrap to the start.
class KeysOnTheLargestDocument : public ::testing::Test {
protected:
    static constexpr ULONG LENGTH = 0xFFFFFFFFu;
    static constexpr ULONG END_VIEW = 0xFFFFFE70u;  // the last line, FFFFFFF0, on the bottom row

    ViewState& vs() { return session_.state(); }
    void showFrom(ULONG top, LONG row)
    {
        vs().topOffset = top;
        placeCursor(row, 11);
        WinInvalidateRect(session_.client(), nullptr, FALSE);
        session_.pump();
    }

    ProgramSession session_;
    SparseDocument document_{session_, LENGTH};
};

TEST_F(KeysOnTheLargestDocument, ViewKeysWorkAcrossTheWholeRange)
{
    ASSERT_EQ(vs().addressDigits, 8u);
    ASSERT_EQ(vs().bytesPerLine, 16u);
    ASSERT_EQ(vs().linesPerPage, 25);
    const struct {
        ULONG top;
        LONG row;
        USHORT vk;
        USHORT modifiers;
        ULONG expected;
    } cases[] = {
        {0x80000000u, 0, VK_PAGEUP, 0, 0x7FFFFE70u},
        {0x80000000u, 0, VK_UP, 0, 0x7FFFFFF0u},
        {0x80000000u, 0, VK_UP, KC_CTRL, 0x7FFFFFF0u},
        {0x80000000u, 24, VK_DOWN, 0, 0x80000010u},
        {0xFFFFFE60u, 24, VK_DOWN, 0, END_VIEW},
        {END_VIEW, 24, VK_DOWN, 0, END_VIEW},             // nothing below the page
        {0x80000000u, 0, VK_PAGEDOWN, 0, 0x80000190u},
        {0xFFFFFF00u, 0, VK_PAGEDOWN, 0, 0xFFFFFF00u},    // a page further would pass 4 GiB
        {0, 0, VK_DOWN, KC_CTRL, 0x10u},
        {0xFFFFFFE0u, 0, VK_DOWN, KC_CTRL, 0xFFFFFFF0u},
        {0xFFFFFFF0u, 0, VK_DOWN, KC_CTRL, 0xFFFFFFF0u},  // the top row holds the last bytes
        {0, 0, VK_END, KC_CTRL, END_VIEW},
        {0x80000000u, 0, VK_END, KC_CTRL, END_VIEW},
        {0x80000005u, 0, VK_END, KC_CTRL, 0xFFFFFE75u},   // the line grid is kept
        {0xFFFFFFF0u, 0, VK_END, KC_CTRL, END_VIEW},
        {0xFFFFFFF0u, 0, VK_HOME, KC_CTRL, 0},
    };
    for (const auto& c : cases) {
        char trace[64];
        std::snprintf(trace, sizeof trace, "vk %u%s from top %08X, row %d", c.vk, c.modifiers ? " with Ctrl" : "",
                      c.top, c.row);
        SCOPED_TRACE(trace);
        showFrom(c.top, c.row);
        session_.key(c.vk, c.modifiers);
        EXPECT_EQ(vs().topOffset, c.expected);
    }
}

TEST_F(KeysOnTheLargestDocument, NoOffsetShownWraps)
{
    overwriteDocumentBytes(0xFFFFFFFEu, {0x41});
    showFrom(0xFFFFFFE0u, 0);
    std::vector<std::string> screen = session_.screen();
    EXPECT_EQ(screen[0].substr(0, 9), " FFFFFFE0");
    const std::string lastLine = " FFFFFFF0  00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 41     " + std::string(14, ' ') + "A";
    EXPECT_EQ(screen[1], lastLine);
    for (std::size_t r = 2; r < screen.size(); ++r)
        EXPECT_EQ(screen[r], "") << "row " << r << " lies past 4 GiB";

    // Enter on the bottom row at the end scrolls on by one line; the top row
    // then shows the last line and nothing follows it.
    showFrom(END_VIEW, 24);
    session_.key(VK_NEWLINE);
    EXPECT_EQ(vs().topOffset, END_VIEW + 16);
    screen = session_.screen();
    EXPECT_EQ(screen[23].substr(0, 9), " FFFFFFF0");
    EXPECT_EQ(screen[24], "");
}

TEST(KeyDispatch, ReleasesAltAndUnknownKeysChangeNothing)
{
    ProgramSession session;
    session.device().clearLog();
    ViewState& vs = session.state();
    const LONG x = vs.cursorX, y = vs.cursorY;
    const struct {
        USHORT flags;
        USHORT ch;
        USHORT vk;
        BOOL taken;  // returns 0 without default processing
    } cases[] = {
        {KC_VIRTUALKEY | KC_KEYUP, 0, VK_RIGHT, TRUE},
        {KC_CHAR | KC_KEYUP, 'x', 0, TRUE},
        {KC_VIRTUALKEY | KC_ALT, 0, VK_F2, TRUE},
        {KC_CHAR | KC_ALT, '5', 0, TRUE},
        {KC_VIRTUALKEY, 0, VK_INSERT, FALSE},
        {KC_VIRTUALKEY | KC_CTRL, 0, VK_LEFT, FALSE},
        {KC_VIRTUALKEY | KC_CTRL, 0, VK_DELETE, FALSE},
        {KC_VIRTUALKEY, 0, 0x7FFF, FALSE},
        {KC_SCANCODE, 0, 0, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " vk " + std::to_string(c.vk));
        const BOOL taken = handleKey(session.client(), MPFROMCHARMSG1(c.flags, 3, 0), MPFROM2SHORT(c.ch, c.vk));
        session.pump();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(vs.cursorX, x);
        EXPECT_EQ(vs.cursorY, y);
        EXPECT_EQ(vs.docLength, 0u);
        EXPECT_TRUE(session.device().log().empty());
    }
    EXPECT_TRUE(session.running());
}

}  // namespace
