// Layout arithmetic on the view state alone: address width, column table,
// line width and the screen clamp.
#include "core/document.h"
#include "core/layout.h"
#include "core/view_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Checks layout arithmetic by filling the global view state by hand, calling the layout functions
// and comparing the fields and values they produce; no window is needed. Inputs and results both
// pass through viewState, so the fixture puts a fresh one in place before and after each test, or
// a leftover value could change the next result. Expected numbers are written out in tables of
// cases instead of being computed with the formula under test.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { viewState = ViewState{}; }
    void TearDown() override { viewState = ViewState{}; }
};

// Copies out the entries that count: one start column per group of 8 bytes, then two more. With 16
// bytes per line that is 2 + 2 = 4 entries, as in {4, 30, 53, 55}.
std::vector<ULONG> columnsInUse()
{
    const ViewState& vs = viewState;
    // Two pointers cannot become ULONG elements, so these braces pick the iterator-range
    // constructor; the end pointer is one past the last entry.
    return {vs.columnTable, vs.columnTable + vs.groupCount + 2};
}

TEST_F(LayoutTest, AddressWidthColumnTableAndLineWidthFollowTheDocument)
{
    struct Case {
        ULONG docLength;
        ULONG bytesPerLine;
        ULONG lastLineIndex;
        ULONG digits;
        const char* format;
        std::vector<ULONG> columns;
        ULONG width;
    };
    std::vector<ULONG> wide;  // 152 bytes per line, one address digit
    for (ULONG k = 0; k < 19; ++k)
        wide.push_back(4 + 26 * k);
    wide.push_back(495);
    wide.push_back(497);
    // The last row guards against wrapping: rounding the line count up by adding 7 to 0xFFFFFFFF
    // would overflow a 32-bit ULONG.
    const Case cases[] = {
        {0, 16, 0, 1, "%01X", {4, 30, 53, 55}, 72},
        {16, 16, 0, 1, "%01X", {4, 30, 53, 55}, 72},      // exactly one line
        {17, 16, 1, 2, "%02X", {5, 31, 54, 56}, 73},      // offset 10
        {256, 16, 15, 2, "%02X", {5, 31, 54, 56}, 73},    // ASCII table: F0
        {1024, 16, 63, 3, "%03X", {6, 32, 55, 57}, 74},   // 3F0
        {1024, 24, 42, 3, "%03X", {6, 32, 58, 81, 83}, 108},
        {65536, 16, 4095, 4, "%04X", {7, 33, 56, 58}, 75},  // FFF0
        {65537, 16, 4096, 5, "%05X", {8, 34, 57, 59}, 76},  // 10000
        {24, 8, 2, 2, "%02X", {5, 28, 30}, 39},             // one group: no bar
        {0, 152, 0, 1, "%01X", wide, 650},
        {0xFFFFFFFFu, 8, 0x1FFFFFFFu, 8, "%08X", {11, 34, 36}, 45},  // FFFFFFF8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.docLength << " bytes at " << c.bytesPerLine << " per line");
        ViewState& vs = viewState;
        vs.docLength = c.docLength;
        vs.bytesPerLine = c.bytesPerLine;
        // The address width goes first because the columns asserted below shift with it.
        computeAddressFormat();
        buildColumnTable();
        EXPECT_EQ(vs.lastLineIndex, c.lastLineIndex);
        EXPECT_EQ(std::string(vs.addressFormat), c.format);
        EXPECT_EQ(vs.addressDigits, c.digits);
        EXPECT_EQ(vs.groupCount, c.bytesPerLine / 8);
        EXPECT_EQ(columnsInUse(), c.columns);
        EXPECT_EQ(lineWidth(), c.width);
    }
}

// When both edges cannot fit, the lower limit wins: a width of 1100 is cut to 1024 + 4 = 1028, and
// x becomes 3 although the right edge then passes 1023.
TEST_F(LayoutTest, ClampKeepsTheFrameOnTheScreen)
{
    constexpr LONG SMALLEST = std::numeric_limits<LONG>::min();
    constexpr LONG LARGEST = std::numeric_limits<LONG>::max();
    struct Case {
        LONG x, y, cx, cy;
        LONG wantX, wantY, wantCx, wantCy;
        const char* what;
    };
    // The extreme rows catch naive sums: x + cx overflows for the largest numbers, and 1023 - cx
    // for the smallest size.
    const Case cases[] = {
        {100, 100, 600, 400, 100, 100, 600, 400, "fits"},
        {0, 10, 600, 400, 3, 10, 600, 400, "keeps 3 pixels from the left edge"},
        {600, 100, 600, 400, 423, 100, 600, 400, "right edge at screenWidth - 1"},
        {100, 500, 600, 400, 100, 367, 600, 400, "top edge at screenHeight - 1"},
        {100, -50, 600, 400, 100, 0, 600, 400, "below the screen"},
        {100, 100, 1100, 400, 3, 100, 1028, 400, "wider than the screen"},
        {100, 100, 600, 800, 100, 0, 600, 772, "taller than the screen"},
        // Stored records may hold any numbers: the clamp never overflows.
        {5000, 5000, SMALLEST, SMALLEST, 5000, 5000, SMALLEST, SMALLEST, "the smallest sizes"},
        {LARGEST, LARGEST, LARGEST, LARGEST, 3, 0, 1028, 772, "the largest numbers"},
        {SMALLEST, SMALLEST, 600, 400, 3, 0, 600, 400, "the smallest position"},
    };
    ViewState& vs = viewState;
    vs.screenWidth = 1024;
    vs.screenHeight = 768;
    vs.sizeBorderX = 4;
    vs.sizeBorderY = 4;
    for (const Case& c : cases) {
        // The clamp changes its arguments in place, so it gets copies and the const row stays
        // intact.
        LONG x = c.x, y = c.y, cx = c.cx, cy = c.cy;
        clampFrameToScreen(x, y, cx, cy);
        EXPECT_EQ((std::vector<LONG>{x, y, cx, cy}), (std::vector<LONG>{c.wantX, c.wantY, c.wantCx, c.wantCy}))
            << c.what;
    }
}

// Before the font is measured a WM_SIZE can only note the size: nothing is
// divided by a zero cell.
TEST_F(LayoutTest, SizeWithoutFontMetricsOnlyStoresTheSize)
{
    ViewState& vs = viewState;
    // A nonzero value set beforehand shows that sizing leaves bytesPerLine alone instead of
    // recomputing it.
    vs.bytesPerLine = 16;
    EXPECT_EQ(sizeClient(NULLHANDLE, MPFROM2SHORT(700, 420)), nullptr);
    EXPECT_EQ(vs.clientWidth, 700);
    EXPECT_EQ(vs.clientHeight, 420);
    EXPECT_EQ(vs.columnsPerLine, 0);
    EXPECT_EQ(vs.linesPerPage, 0);
    EXPECT_EQ(vs.bytesPerLine, 16u);
    EXPECT_EQ(vs.lineBuffer, nullptr);
}

}  // namespace
