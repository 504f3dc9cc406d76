// Every column of a display line is placed from LineFormat: what is drawn,
// the area the cell model finds under the cursor, and the offset jump.
//
// These tests run twice: on the program as it is, and (as
// program_line_format_wide_test) on the program built with a lead of two
// blanks and a gap of three after the offset, where a column placed by hand
// anywhere draws a stale cell or takes a blank for a digit.
#include "core/cell_model.h"
#include "core/layout.h"
#include "core/view_state.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr ULONG DOCUMENT_LENGTH = 0x1234;  // four address digits

// A session on a file of letters, so that no cell of a full line is blank
// by chance.
class LineFormatOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bytes bytes(DOCUMENT_LENGTH);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>('A' + i % 26);
        session_.emplace(optionsWithFile(writeTestFile("format.bin", bytes)));
        ASSERT_EQ(viewState.addressDigits, 4u);
        format_ = currentLineFormat();
    }

    // The text of the full line at `offset`, each piece where the format
    // says.
    std::string expectedLine(ULONG offset) const
    {
        std::string line(format_.textLength(), ' ');
        CHAR address[16];
        std::snprintf(address, sizeof address, "%04X", offset);
        line.replace(LineFormat::LEAD, format_.addressDigits, address);
        for (ULONG i = 0; i < format_.bytesPerLine; ++i) {
            const BYTE byte = static_cast<BYTE>('A' + (offset + i) % 26);
            CHAR digits[3];
            std::snprintf(digits, sizeof digits, "%02X", byte);
            line.replace(format_.groupStart(LineFormat::groupOf(i)) + LineFormat::offsetInGroup(i), 2, digits);
            line[format_.characterStart() + i] = static_cast<char>(byte);
        }
        // Between two groups: the bar, then the next byte's blank.
        for (ULONG k = 1; k < format_.groupCount(); ++k)
            line[format_.groupStart(k) - 2] = '|';
        return line;
    }

    ProgramSession& session() { return *session_; }

    std::optional<ProgramSession> session_;
    LineFormat format_;
};

TEST_F(LineFormatOnScreen, EveryPieceIsDrawnWhereTheFormatPutsIt)
{
    const std::vector<std::string> screen = session().screen();
    ASSERT_GE(screen.size(), 3u);
    for (ULONG row = 0; row < 3; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(screen[row], expectedLine(row * format_.bytesPerLine));
    }
}

TEST_F(LineFormatOnScreen, TheAddressLiesBetweenTheLeadAndTheGap)
{
    const LONG addressStart = LineFormat::LEAD;
    const LONG addressEnd = addressStart + static_cast<LONG>(format_.addressDigits);
    const LONG firstDigit = static_cast<LONG>(format_.groupStart(0));
    for (LONG column = 0; column <= firstDigit; ++column) {
        SCOPED_TRACE(testing::Message() << "column " << column);
        placeCursor(0, column);
        const CellArea expected = column == firstDigit ? CellArea::Hex
                                  : column >= addressStart && column < addressEnd ? CellArea::Address
                                                                                  : CellArea::Blank;
        EXPECT_EQ(cursorCell().area, expected);
    }
}

// A digit typed over the top row's offset replaces the digit under the
// cursor; typed on the lead or the gap it only moves the cursor on.
TEST_F(LineFormatOnScreen, TheOffsetJumpTypesOverTheDigitUnderTheCursor)
{
    const LONG addressStart = LineFormat::LEAD;
    const ULONG jumps[] = {0x1000, 0x0100, 0x0010, 0x0001};
    for (LONG digit = 0; digit < 4; ++digit) {
        SCOPED_TRACE(testing::Message() << "digit " << digit);
        session().key(VK_HOME, KC_CTRL);
        placeCursor(0, addressStart + digit);
        session().type("1");
        EXPECT_EQ(viewState.topOffset, jumps[digit]);
    }

    const LONG blanks[] = {addressStart - 1, addressStart + static_cast<LONG>(format_.addressDigits)};
    for (LONG column : blanks) {
        SCOPED_TRACE(testing::Message() << "column " << column);
        session().key(VK_HOME, KC_CTRL);
        placeCursor(0, column);
        session().type("1");
        EXPECT_EQ(viewState.topOffset, 0u);
        EXPECT_EQ(viewState.cursorX, (column + 1) * viewState.charWidth);
    }
    EXPECT_FALSE(viewState.modified);
}

}  // namespace
