// Layout arithmetic: the columns of a line, the bytes per line a width
// holds, the address width and the screen clamp.
#include "core/document.h"
#include "core/layout.h"
#include "core/view_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<ULONG> columnTableOf(const LineFormat& format)
{
    std::vector<ULONG> entries;
    for (ULONG k = 0; k <= format.groupCount() + 1; ++k)
        entries.push_back(format.tableEntry(k));
    return entries;
}

TEST(LineFormat, ColumnTableAndWidthFollowTheAddressAndTheBytesPerLine)
{
    struct Case {
        ULONG digits;
        ULONG bytesPerLine;
        std::vector<ULONG> columns;
        ULONG width;
    };
    std::vector<ULONG> wide;  // 152 bytes per line, one address digit
    for (ULONG k = 0; k < 19; ++k)
        wide.push_back(4 + 26 * k);
    wide.push_back(495);
    wide.push_back(497);
    const Case cases[] = {
        {1, 16, {4, 30, 53, 55}, 72},  // the empty document at the start
        {2, 16, {5, 31, 54, 56}, 73},
        {3, 16, {6, 32, 55, 57}, 74},
        {3, 24, {6, 32, 58, 81, 83}, 108},
        {4, 16, {7, 33, 56, 58}, 75},
        {5, 16, {8, 34, 57, 59}, 76},
        {2, 8, {5, 28, 30}, 39},  // one group: no bar
        {1, 152, wide, 650},
        {8, 8, {11, 34, 36}, 45},  // the widest offset, FFFFFFF8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.digits << " digits, " << c.bytesPerLine << " bytes per line");
        const LineFormat format{c.digits, c.bytesPerLine};
        EXPECT_EQ(format.groupCount(), c.bytesPerLine / 8);
        EXPECT_EQ(columnTableOf(format), c.columns);
        EXPECT_EQ(format.width(), c.width);
        // The characters fill the line but its spare column.
        EXPECT_EQ(format.characterStart() + c.bytesPerLine + 1, c.width);
    }
}

// Within a group: a blank and two digits per byte, then the separator's
// blank, bar and blank.
TEST(LineFormat, DigitIndexAndByteOfEveryGroupOffset)
{
    const int expected[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 2, 2};
    for (ULONG o = 0; o < std::size(expected); ++o) {
        EXPECT_EQ(LineFormat::digitIndexAt(o), expected[o]) << "group offset " << o;
        if (expected[o] != 2) {
            EXPECT_EQ(LineFormat::byteAt(2, o), 16 + o / 3) << "group offset " << o;
            EXPECT_EQ(LineFormat::offsetInGroup(LineFormat::byteAt(2, o)), o - o % 3);
            EXPECT_EQ(LineFormat::groupOf(LineFormat::byteAt(2, o)), 2u);
        }
    }
}

// The widest line of a multiple of 8 bytes that fits, 8 when none does and
// never more than 152. Three address digits: widths 40, 74, 108, 142, ...
TEST(LineFormat, BytesPerLineForAWidth)
{
    struct Case {
        ULONG digits;
        ULONG columns;
        ULONG bytesPerLine;
    };
    const Case cases[] = {
        {3, 87, 16},  {3, 74, 16},  {3, 107, 16}, {3, 108, 24}, {3, 112, 24}, {3, 141, 24},
        {3, 142, 32}, {3, 39, 8},   {3, 0, 8},    {1, 649, 144}, {1, 650, 152}, {1, 100000, 152},
        {8, 45, 8},   {8, 78, 8},   {8, 79, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesPerLineFor(c.digits, c.columns), c.bytesPerLine)
            << c.columns << " columns, " << c.digits << " digits";
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { viewState = ViewState{}; }
    void TearDown() override { viewState = ViewState{}; }
};

TEST_F(LayoutTest, AddressWidthFollowsTheDocument)
{
    struct Case {
        ULONG docLength;
        ULONG bytesPerLine;
        ULONG lastLineIndex;
        ULONG digits;
        const char* format;
    };
    const Case cases[] = {
        {0, 16, 0, 1, "%01X"},
        {16, 16, 0, 1, "%01X"},      // exactly one line
        {17, 16, 1, 2, "%02X"},      // offset 10
        {256, 16, 15, 2, "%02X"},    // ASCII table: F0
        {1024, 16, 63, 3, "%03X"},   // 3F0
        {1024, 24, 42, 3, "%03X"},
        {65536, 16, 4095, 4, "%04X"},  // FFF0
        {65537, 16, 4096, 5, "%05X"},  // 10000
        {24, 8, 2, 2, "%02X"},
        {0, 152, 0, 1, "%01X"},
        {0xFFFFFFFFu, 8, 0x1FFFFFFFu, 8, "%08X"},  // FFFFFFF8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.docLength << " bytes at " << c.bytesPerLine << " per line");
        ViewState& vs = viewState;
        vs.docLength = c.docLength;
        vs.bytesPerLine = c.bytesPerLine;
        computeAddressFormat();
        EXPECT_EQ(vs.lastLineIndex, c.lastLineIndex);
        EXPECT_EQ(std::string(vs.addressFormat), c.format);
        EXPECT_EQ(vs.addressDigits, c.digits);
    }
}

TEST_F(LayoutTest, ClampKeepsTheFrameOnTheScreen)
{
    constexpr LONG SMALLEST = std::numeric_limits<LONG>::min();
    constexpr LONG LARGEST = std::numeric_limits<LONG>::max();
    struct Case {
        LONG x, y, cx, cy;
        LONG wantX, wantY, wantCx, wantCy;
        const char* what;
    };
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
