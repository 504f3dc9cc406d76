// The text of a display line, and painting through the real queue.
#include "core/document.h"
#include "core/layout.h"
#include "core/render.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// formatLine works on the view state alone: a document, the bytes per line
// and the address format built from them.
class FormatLineTest : public ::testing::Test {
protected:
    void SetUp() override { viewState = ViewState{}; }
    void TearDown() override
    {
        std::free(viewState.lineBuffer);
        releaseDocument();
        viewState = ViewState{};
    }

    void useDocument(std::vector<BYTE> bytes, ULONG bytesPerLine)
    {
        document_ = std::move(bytes);
        ViewState& vs = viewState;
        setDocumentBytes(document_);
        vs.bytesPerLine = bytesPerLine;
        computeAddressFormat();
        buildColumnTable();
    }

    std::string line(ULONG offset)
    {
        formatLine(offset);
        return viewState.lineBuffer;
    }

    std::vector<BYTE> document_;
};

std::vector<BYTE> asciiTable()
{
    std::vector<BYTE> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

TEST_F(FormatLineTest, FullLineOfTheAsciiTable)
{
    useDocument(asciiTable(), 16);
    const std::string text = line(0x30);
    EXPECT_EQ(text, " 30  30 31 32 33 34 35 36 37 | 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?");
    EXPECT_EQ(text.size(), 72u);
    // The characters start where the line format puts them, and the spare
    // column follows the text.
    const LineFormat format{2, 16};
    EXPECT_EQ(text.find("0123"), format.characterStart());
    EXPECT_EQ(format.width(), text.size() + 1);
}

TEST_F(FormatLineTest, ShortLastLineKeepsItsSeparatorsAndEndsAfterTheLastByte)
{
    std::vector<BYTE> bytes(20, 0x55);
    bytes[16] = 0x00;
    bytes[17] = 0x41;
    bytes[18] = 0x42;
    bytes[19] = 0x7E;
    useDocument(bytes, 16);
    const std::string expected =
        " 10  00 41 42 7E" + std::string(12, ' ') + " |" + std::string(24, ' ') + "  " + " AB~";
    EXPECT_EQ(line(0x10), expected);
    EXPECT_EQ(expected.size(), 60u);
}

TEST_F(FormatLineTest, OneGroupLineHasNoBar)
{
    std::vector<BYTE> bytes(24);
    for (int i = 0; i < 24; ++i)
        bytes[i] = static_cast<BYTE>('a' + i);
    useDocument(bytes, 8);
    EXPECT_EQ(line(8), " 08  69 6A 6B 6C 6D 6E 6F 70  ijklmnop");
}

// Control codes and bytes from 0x80 up go into the text unchanged; only the
// zero byte becomes a blank, so it cannot end the text.
TEST_F(FormatLineTest, EveryByteButZeroIsItsOwnCharacter)
{
    useDocument({0x01, 0x00, 0x0A, 0x7F, 0x84, 0xFF, 0x00, 0x20, 0x09}, 8);
    const std::string text = line(0);
    EXPECT_EQ(text, " 0  01 00 0A 7F 84 FF 00 20  \x01 \x0A\x7F\x84\xFF  ");
    // The ninth byte starts the next line.
    EXPECT_EQ(line(8), " 8  09" + std::string(21, ' ') + "  \x09");
}

// Before the first exact fit the buffer may be missing or too small; the line
// must still be whole and must never run past the buffer.
TEST_F(FormatLineTest, LineBufferTooSmallGrowsToTheWholeLine)
{
    useDocument(asciiTable(), 16);
    for (ULONG size : {0u, 8u}) {
        std::free(viewState.lineBuffer);
        viewState.lineBuffer = size != 0 ? static_cast<CHAR*>(std::malloc(size)) : nullptr;
        viewState.lineBufferSize = size;
        const std::string text = line(0x40);
        EXPECT_EQ(text, " 40  40 41 42 43 44 45 46 47 | 48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO");
        EXPECT_GT(viewState.lineBufferSize, text.size());
    }
}

// Between a WM_SIZE that changes the bytes per line and the relayout that
// follows, an offset may need more digits than the format was built for;
// the offset then shows whole, as "%0NX" prints it.
TEST_F(FormatLineTest, OffsetWiderThanTheAddressColumnShowsWhole)
{
    useDocument(std::vector<BYTE>(17, 0x41), 32);
    ASSERT_EQ(std::string(viewState.addressFormat), "%01X");
    const std::string group(24, ' ');
    EXPECT_EQ(line(16), " 10  41" + std::string(21, ' ') + " |" + group + " |" + group + " |" + group + "  A");
}

// --- Painting through the session ------------------------------------------------

std::string trimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The ASCII table on the default client: 16 lines of 16 bytes, cells of 8 by
// 16 with a descender of 4, 25 lines in a client 404 pixels high.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.device().command(IDM_ASCIITABLE);
        s.pump();
        ASSERT_EQ(s.state().docLength, 256u);
        ASSERT_EQ(s.state().clientHeight, 404);
        ASSERT_EQ(s.state().charHeight, 16);
    }

    // Paints the area and returns the baselines of the lines drawn.
    std::vector<LONG> paint(const RECTL& area)
    {
        std::vector<LONG> baselines;
        pm::inspect::setTextTrace([&](HWND, const POINTL& start, std::string_view) { baselines.push_back(start.y); });
        WinInvalidateRect(s.client(), &area, FALSE);
        s.pump();
        pm::inspect::setTextTrace(nullptr);
        return baselines;
    }
    RECTL whole() { return {0, 0, s.state().clientWidth, s.state().clientHeight}; }

    ProgramSession s;
};

TEST_F(PaintTest, AsciiTableShowsOneLinePerSixteenBytes)
{
    const std::vector<std::string> rows = s.screen();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[3], " 30  30 31 32 33 34 35 36 37 | 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?");
    for (ULONG r = 0; r < 16; ++r) {
        formatLine(16 * r);
        EXPECT_EQ(rows[r], trimmed(s.state().lineBuffer)) << "row " << r;
    }
    for (std::size_t r = 16; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], "") << "row " << r;
}

TEST(PaintDocument, ShortLastLineShowsExactly)
{
    ProgramSession s;
    const std::string path = s.path("twenty.bin");
    std::string bytes(16, 'U');
    bytes += std::string("\x00\x41\x42\x7E", 4);
    std::ofstream(path, std::ios::binary) << bytes;
    s.post(UM_LOADFILE, MPFROMP(path.c_str()));
    const std::vector<std::string> rows = s.screen();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], " 00  55 55 55 55 55 55 55 55 | 55 55 55 55 55 55 55 55  UUUUUUUUUUUUUUUU");
    EXPECT_EQ(rows[1], " 10  00 41 42 7E" + std::string(12, ' ') + " |" + std::string(26, ' ') + " AB~");
    EXPECT_EQ(rows[2], "");
}

// Only the lines that meet the update area are formatted and drawn: a line
// is skipped while its cell bottom lies above the area's top, and painting
// stops at the first line whose baseline plus a line height lies below the
// area's bottom, at the client's bottom edge and at the end of the document.
TEST_F(PaintTest, OnlyLinesMeetingTheUpdateAreaAreDrawn)
{
    const LONG width = s.state().clientWidth;
    struct Case {
        RECTL area;
        std::vector<LONG> baselines;
        const char* what;
    };
    std::vector<LONG> all;
    for (LONG r = 0; r < 16; ++r)
        all.push_back(404 - 16 * (r + 1));
    const Case cases[] = {
        {{0, 384, width, 404}, {388, 372}, "the top line's cell and the band above"},
        {{0, 304, width, 320}, {324, 308, 292}, "the cell of line 5"},
        {{0, 0, width, 404}, all, "the whole client: the 16 lines of the document"},
        {{0, 0, width, 100}, {}, "below the last line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paint(c.area), c.baselines) << c.what;
}

TEST_F(PaintTest, NothingIsDrawnPastTheDocumentOrWhenMinimized)
{
    s.state().topOffset = 256;
    EXPECT_EQ(paint(whole()), std::vector<LONG>{}) << "topOffset at the end";
    EXPECT_EQ(s.screen().at(0), "") << "the client is erased";

    s.state().topOffset = 0;
    s.device().minimize();
    s.pump();
    EXPECT_EQ(paint(whole()), std::vector<LONG>{}) << "minimized";
    s.device().restore();
    s.pump();

    newDocument(s.client());
    s.pump();
    EXPECT_EQ(paint(whole()), std::vector<LONG>{}) << "empty document";
}

}  // namespace
