// Keyboard editing in the real program on the headless device: overtyping,
// growing, the offset jump, VK_DELETE, F2 and F3, and growth that fails.
//
// Index: operator new made to refuse on demand; the Editing fixture; typing
// digits and characters; growth (in an empty document, right after the last
// byte, by continuous typing across separators and row ends); the offset
// jump; Delete; F3; growth that fails, and growth past 4 GiB.
#include "core/cell_model.h"
#include "core/layout.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "tests/support/program_session.h"
#include "tests/support/refusing_new.h"
#include "tests/support/sparse_document.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// The typed bytes go into the document engine's store, which asks for
// room a megabyte at a time; this program's operator new can make those
// requests fail.
namespace {
bool failStoreRoom = false;
std::vector<std::size_t> failedRequests;
constexpr std::size_t STORE_ROOM = std::size_t{1} << 20;

// Refuses the first request for the store's room once armed, and notes it.
bool refuseStoreRoom(std::size_t bytes)
{
    if (!failStoreRoom || bytes < STORE_ROOM)
        return false;
    failStoreRoom = false;  // the box that says so needs memory of its own
    failedRequests.push_back(bytes);
    return true;
}
[[maybe_unused]] const bool refusing = (testing_support::refuseAllocation = refuseStoreRoom, true);

Bytes prefix(const Bytes& bytes, std::size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// A session on a file (or on the empty document of a start without one),
// with helpers that put the cursor on a cell of the current layout.
class Editing : public ::testing::Test {
protected:
    void start(const std::string& name, const Bytes& bytes)
    {
        path_ = writeTestFile(name, bytes);
        session_.emplace(optionsWithFile(path_));
    }
    void startEmpty() { session_.emplace(); }

    ProgramSession& s() { return *session_; }
    ViewState& vs() { return viewState; }
    LONG column() const { return viewState.cursorX / viewState.charWidth; }
    LONG row() const { return cursorCell().row; }
    void moveTo(LONG r, LONG c)
    {
        placeCursor(r, c);
        s().pump();
    }
    // Column of the high digit of byte i of a row, and of its character.
    LONG hexColumn(ULONG i) const
    {
        return static_cast<LONG>(viewState.columnTable[LineFormat::groupOf(i)] + LineFormat::offsetInGroup(i));
    }
    LONG charColumn(ULONG i) const
    {
        return static_cast<LONG>(viewState.columnTable[viewState.groupCount + 1] + i);
    }
    long beeps()
    {
        const std::vector<std::string>& log = s().device().log();
        return std::count(log.begin(), log.end(), "beep");
    }
    long boxesShown(const std::string& text)
    {
        const std::vector<std::string>& log = s().device().log();
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind("box Quarnix|" + text + "|", 0) == 0;
        });
    }
    bool boxShown(const std::string& text) { return boxesShown(text) > 0; }

    std::string path_;
    std::optional<ProgramSession> session_;
};

// The cursor starts on the first digit of the top row; the blank column
// between two bytes is stepped over by a blank or by any other key.
TEST_F(Editing, HexDigitsFromTheFirstDigitAndTheBlankColumn)
{
    const struct {
        const char* typed;
        Bytes stored;
        const char* topRow;
    } cases[] = {
        {"41 42", {0x41, 0x42, 0x00}, " 00  41 42 00"},
        {"4142", {0x41, 0x20, 0x00}, " 00  41 20 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        start("digits.bin", Bytes(32));
        s().type(c.typed);
        EXPECT_EQ(prefix(s().document(), 3), c.stored);
        EXPECT_EQ(vs().docLength, 32u);
        EXPECT_TRUE(vs().modified);
        EXPECT_EQ(s().screen()[0].substr(0, 13), c.topRow);
        EXPECT_EQ(beeps(), 0);

        s().key(VK_F2);  // the save runs through the posted UM_SAVEFILE
        EXPECT_TRUE(boxShown("  saved  " + path_));
        EXPECT_EQ(readFileBytes(path_), s().document());
        EXPECT_FALSE(vs().modified);
    }
}

TEST_F(Editing, OvertypeDigitsAndCharacters)
{
    start("overtype.bin", Bytes{0x3C, 0x3C, 0x3C, 0x3C});
    moveTo(0, hexColumn(0));
    s().type("a");  // high digit
    moveTo(0, hexColumn(1) + 1);
    s().type("a");  // low digit
    EXPECT_EQ(s().document(), (Bytes{0xAC, 0x3A, 0x3C, 0x3C}));

    moveTo(0, hexColumn(2));
    s().type("g");  // no digit: beep, the cursor stays
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(column(), hexColumn(2));
    s().type(" ");  // the blank moves on and leaves the byte alone
    EXPECT_EQ(column(), hexColumn(2) + 1);
    EXPECT_EQ(s().document()[2], 0x3C);

    moveTo(0, charColumn(2));
    s().type(std::string("\x01 ", 2));  // any code is stored, also control codes and the blank
    EXPECT_EQ(s().document(), (Bytes{0xAC, 0x3A, 0x01, 0x20}));
    EXPECT_EQ(vs().docLength, 4u);
    EXPECT_EQ(s().screen()[0].substr(0, 15), " 0  AC 3A 01 20");
}

TEST_F(Editing, GrowthInAnEmptyDocumentFillsTheGap)
{
    const struct {
        bool hex;
        char typed;
        Bytes stored;
    } cases[] = {{true, '5', {0x00, 0x00, 0x05}}, {false, 'x', {0x20, 0x20, 0x78}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        startEmpty();
        moveTo(0, c.hex ? hexColumn(2) + 1 : charColumn(2));
        s().type(std::string(1, c.typed));
        EXPECT_EQ(s().document(), c.stored);
        EXPECT_TRUE(vs().modified);
        EXPECT_EQ(s().screen()[0].substr(0, 12),
                  c.hex ? " 0  00 00 05" : " 0  20 20 78");
    }
}

TEST_F(Editing, GrowthRightAfterTheLastByteLeavesNoGap)
{
    start("sixteen.bin", Bytes(16, 0x11));
    moveTo(1, charColumn(0));
    s().type("Z");
    ASSERT_EQ(vs().docLength, 17u);
    EXPECT_EQ(s().document()[16], 'Z');
    EXPECT_EQ(vs().addressDigits, 2u);  // the relayout has run for the longer document
}

TEST_F(Editing, ContinuousHexTypingCrossesTheSeparatorAndTheRowEnd)
{
    start("rows.bin", Bytes(32));
    moveTo(0, hexColumn(7));
    s().type("77");
    s().type("xyz");  // the three columns of the group separator: nothing stored
    s().type("88");
    EXPECT_EQ(beeps(), 0);
    moveTo(0, hexColumn(15));
    s().type("FF");
    EXPECT_EQ(column(), static_cast<LONG>(vs().columnTable[2]));  // the hex end column
    s().type("0");  // only advances to the next row
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(column(), hexColumn(0));
    s().type("99");
    Bytes expected(32);
    expected[7] = 0x77;
    expected[8] = 0x88;
    expected[15] = 0xFF;
    expected[16] = 0x99;
    EXPECT_EQ(s().document(), expected);
}

// After the last character of a row the cursor stands on the spare column,
// the last whole column here; the next key only advances to the next row.
TEST_F(Editing, ContinuousCharacterTypingAdvancesAtTheRowEnd)
{
    startEmpty();
    moveTo(0, charColumn(0));
    s().type("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(column(), vs().columnsPerLine - 1);
    s().type("Q");
    EXPECT_EQ(vs().docLength, 16u);
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(column(), charColumn(0));
    s().type("R");
    const std::string text = "ABCDEFGHIJKLMNOPR";
    EXPECT_EQ(s().document(), Bytes(text.begin(), text.end()));
}

TEST_F(Editing, OffsetJumpOverTheTopRowsAddress)
{
    start("jump.bin", Bytes(4660));
    ASSERT_EQ(vs().addressDigits, 4u);
    moveTo(0, 1);
    s().type("1");  // 1000 = 4096 < 4660
    EXPECT_EQ(vs().topOffset, 4096);
    EXPECT_EQ(column(), 2);
    EXPECT_EQ(s().screen()[0].substr(0, 5), " 1000");

    moveTo(0, 1);
    s().type("2");  // 2000 = 8192: beep, nothing changes
    s().type("g");
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(vs().topOffset, 4096);
    EXPECT_EQ(column(), 1);

    s().key(VK_HOME, KC_CTRL);
    moveTo(0, 4);
    s().type("5");  // rows now start at 5, 21, 37
    EXPECT_EQ(vs().topOffset, 5);
    const std::vector<std::string> screen = s().screen();
    EXPECT_EQ(screen[0].substr(0, 5), " 0005");
    EXPECT_EQ(screen[1].substr(0, 5), " 0015");
    EXPECT_EQ(screen[2].substr(0, 5), " 0025");
    EXPECT_FALSE(vs().modified);
}

TEST_F(Editing, DeleteRemovesTheByteUnderTheCursor)
{
    start("delete.bin", Bytes{'A', 'B', 'C', 'D', 'E'});
    moveTo(0, hexColumn(4) + 1);
    s().key(VK_DELETE);
    EXPECT_EQ(s().document(), (Bytes{'A', 'B', 'C', 'D'}));
    EXPECT_TRUE(vs().modified);
    EXPECT_EQ(column(), hexColumn(4) + 1);  // the cursor stays

    for (LONG c : {hexColumn(4), hexColumn(1) + 2, 0, charColumn(9)}) {  // past the end, blanks
        moveTo(0, c);
        s().key(VK_DELETE);
    }
    moveTo(1, hexColumn(0));
    s().key(VK_DELETE);
    EXPECT_EQ(s().document(), (Bytes{'A', 'B', 'C', 'D'}));

    moveTo(0, charColumn(0));
    s().key(VK_DELETE);
    EXPECT_EQ(s().document(), (Bytes{'B', 'C', 'D'}));
    EXPECT_EQ(s().screen()[0].substr(0, 12), " 0  42 43 44");
}

TEST_F(Editing, F3AsksBeforeDiscardingChanges)
{
    start("close.bin", Bytes(8));
    s().type("7");
    s().device().queueBoxAnswer(MBID_NO);
    s().key(VK_F3);
    EXPECT_TRUE(boxShown("   Discard changes?"));
    EXPECT_TRUE(s().running());
    EXPECT_TRUE(vs().modified);

    s().device().queueBoxAnswer(MBID_YES);
    s().key(VK_F3);
    EXPECT_FALSE(s().running());
    EXPECT_EQ(readFileBytes(path_), Bytes(8));  // closing does not save
}

TEST_F(Editing, FailedGrowthKeepsTheDocumentAndDropsTheKey)
{
    start("nomem.bin", Bytes(16, 0x11));
    const engine::Document* block = vs().docBuffer;
    moveTo(2, hexColumn(3));
    const LONG x = vs().cursorX, y = vs().cursorY;
    s().device().queueBoxAnswer(MBID_OK);

    failStoreRoom = true;
    s().type("5");
    failStoreRoom = false;

    EXPECT_FALSE(failedRequests.empty());
    EXPECT_TRUE(boxShown("Speicherfehler"));
    EXPECT_EQ(vs().docBuffer, block);
    EXPECT_EQ(s().document(), Bytes(16, 0x11));
    EXPECT_FALSE(vs().modified);
    EXPECT_EQ(vs().cursorX, x);
    EXPECT_EQ(vs().cursorY, y);
    EXPECT_TRUE(s().running());
    failedRequests.clear();
}

// A cell past the end of a document of almost 4 GiB lies at 2^32 and
// beyond, which 32-bit offsets would wrap to byte 0: the document grows
// there, the gap filled as anywhere else, and the offset column grows to
// nine digits.
TEST_F(Editing, GrowthPastFourGibibytesGoesOnAtItsOffsets)
{
    startEmpty();
    SparseDocument document(s(), 0xFFFFFFF8u);
    overwriteDocumentBytes(0, {0x5A});
    vs().topOffset = 0xFFFFFFF0u;
    ASSERT_EQ(vs().addressDigits, 8u);

    moveTo(1, charColumn(1));  // offset 2^32 + 1
    s().type("x");
    EXPECT_EQ(vs().docLength, 0x100000002u);
    EXPECT_EQ(vs().addressDigits, 9u);
    Bytes tail(11);
    ASSERT_EQ(vs().docBuffer->read(0xFFFFFFF7u, tail.data(), tail.size()).done, tail.size());
    Bytes expected(10, 0x20);
    expected.insert(expected.begin(), 0x00);
    expected.back() = 'x';
    EXPECT_EQ(tail, expected);
    const std::vector<std::string> screen = s().screen();
    EXPECT_EQ(screen[1].substr(0, 17), " 100000000  20 78");
}

}  // namespace
