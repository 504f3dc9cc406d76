// The selection in the real program on the headless device: Shift with the
// movement keys, what clears it and what keeps it, the mouse's drag and
// Shift+click, and its highlight in both areas.
//
// Index: the fixture on a document of 4096 counting bytes; Shift moves the
// cursor exactly as the key alone does; the range a key sequence selects;
// clearing and keeping; the mouse; the highlight, cell by cell.
#include "core/cell_model.h"
#include "core/layout.h"
#include "core/selection.h"
#include "core/view_state.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr COLOR HIGHLIGHT = 0xADD6FF;

Bytes counting(std::size_t n)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

struct Key {
    USHORT vk;
    USHORT modifiers = 0;
};

class Selection : public ::testing::Test {
protected:
    void SetUp() override { path_ = writeTestFile("selection.bin", counting(4096)); }

    ProgramSession& start()
    {
        session_.emplace(optionsWithFile(path_));
        return *session_;
    }

    // Where the cursor and the view are after `keys`, each pressed with
    // `extra` held as well.
    struct Place {
        LONG x, y;
        std::uint64_t top;
        bool operator==(const Place&) const = default;
    };
    Place run(const std::vector<Key>& keys, USHORT extra)
    {
        ProgramSession& s = start();
        placeCursor(2, static_cast<LONG>(viewState.columnTable[0]) + 3);  // byte 33's high digit
        s.pump();
        for (const Key& key : keys)
            s.key(key.vk, static_cast<USHORT>(key.modifiers | extra));
        return {viewState.cursorX, viewState.cursorY, viewState.topOffset};
    }

    std::optional<ByteRange> selection() const
    {
        ByteRange range{};
        if (!selectedRange(range))
            return std::nullopt;
        return range;
    }

    // Client point of the middle of a cell.
    POINTL cellPoint(LONG row, LONG column) const
    {
        const ViewState& vs = viewState;
        return {column * vs.charWidth + vs.charWidth / 2, vs.clientHeight - row * vs.charHeight - vs.charHeight / 2};
    }
    LONG hexColumn(ULONG i) const
    {
        return static_cast<LONG>(viewState.columnTable[LineFormat::groupOf(i)] + LineFormat::offsetInGroup(i));
    }
    LONG charColumn(ULONG i) const { return static_cast<LONG>(viewState.columnTable[viewState.groupCount + 1] + i); }
    std::optional<COLOR> background(LONG row, LONG column) const
    {
        const ViewState& vs = viewState;
        const auto colours = pm::inspect::cellColours(vs.hwndClient, vs.clientHeight - (row + 1) * vs.charHeight, column);
        return colours ? colours->background : std::nullopt;
    }

    std::string path_;
    std::optional<ProgramSession> session_;
};

TEST_F(Selection, ShiftMovesTheCursorExactlyAsTheKeyAlone)
{
    const std::vector<std::vector<Key>> sequences = {
        {{VK_RIGHT}, {VK_RIGHT}, {VK_RIGHT}, {VK_RIGHT}},
        {{VK_LEFT}, {VK_UP}, {VK_UP}, {VK_UP}},  // the third scrolls back
        {{VK_END}, {VK_RIGHT}},                  // wraps: the posted VK_DOWN follows
        {{VK_HOME}, {VK_DOWN}},
        {{VK_PAGEDOWN}, {VK_PAGEDOWN}, {VK_PAGEUP}},
        {{VK_PAGEDOWN, KC_CTRL}, {VK_PAGEUP, KC_CTRL}},
        {{VK_DOWN, KC_CTRL}, {VK_END, KC_CTRL}, {VK_HOME, KC_CTRL}},
    };
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        SCOPED_TRACE("sequence " + std::to_string(i));
        const Place plain = run(sequences[i], 0);
        EXPECT_FALSE(selection());
        const Place shifted = run(sequences[i], KC_SHIFT);
        EXPECT_EQ(shifted, plain);
        EXPECT_TRUE(selection());
    }
}

TEST_F(Selection, ShiftedKeysSelectFromTheAnchorToTheCursorsByte)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        ByteRange expected;
    };
    // The cursor starts on byte 33's high digit; a blank between two bytes
    // stands for the byte after it.
    const Case cases[] = {
        {"right onto the blank", {{VK_RIGHT, KC_SHIFT}, {VK_RIGHT, KC_SHIFT}}, {33, 2}},
        {"down a row", {{VK_DOWN, KC_SHIFT}}, {33, 17}},
        {"back before the anchor", {{VK_UP, KC_SHIFT}, {VK_UP, KC_SHIFT}}, {1, 33}},
        {"to the start of the row", {{VK_HOME, KC_SHIFT}}, {32, 2}},
        // The wrap at the row's end posts VK_DOWN with the Shift on.
        {"the wrap at the end of the row", {{VK_END, KC_SHIFT}, {VK_RIGHT, KC_SHIFT}}, {33, 16}},
        {"a page on", {{VK_PAGEDOWN, KC_SHIFT}}, {33, 25 * 16 + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSession& s = start();
        placeCursor(2, hexColumn(1));
        s.pump();
        for (const Key& key : c.keys)
            s.key(key.vk, key.modifiers);
        ASSERT_TRUE(selection());
        EXPECT_EQ(selection()->start, c.expected.start);
        EXPECT_EQ(selection()->length, c.expected.length);
    }
}

TEST_F(Selection, PlainMovesClearItViewMovesAndTheSwitchKeepIt)
{
    struct Case {
        const char* name;
        Key key;
        bool kept;
    };
    const Case cases[] = {
        {"Right", {VK_RIGHT}, false},  {"Page Down", {VK_PAGEDOWN}, false}, {"Tab", {VK_TAB}, false},
        {"Backspace", {VK_BACKSPACE}, false}, {"Ctrl+Page Up", {VK_PAGEUP, KC_CTRL}, false},
        {"Ctrl+Down, as the wheel", {VK_DOWN, KC_CTRL}, true}, {"Ctrl+Home", {VK_HOME, KC_CTRL}, true},
        {"F8", {VK_F8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSession& s = start();
        s.key(VK_DOWN, KC_SHIFT);
        ASSERT_TRUE(selection());
        s.key(c.key.vk, c.key.modifiers);
        EXPECT_EQ(selection().has_value(), c.kept);
    }
    ProgramSession& s = start();
    s.key(VK_DOWN, KC_SHIFT);
    s.click(cellPoint(5, hexColumn(3)).x, cellPoint(5, hexColumn(3)).y);
    EXPECT_FALSE(selection()) << "a click clears it";
    s.key(VK_DOWN, KC_SHIFT);
    s.type("7");
    EXPECT_FALSE(selection()) << "typing clears it";
}

TEST_F(Selection, ADragSelectsFromThePressAndShiftClickExtends)
{
    ProgramSession& s = start();
    // From byte 2's high digit to byte 20's character on the next row.
    s.device().drag({cellPoint(0, hexColumn(2)), cellPoint(0, hexColumn(9)), cellPoint(1, charColumn(4))});
    s.pump();
    ASSERT_TRUE(selection());
    EXPECT_EQ(selection()->start, 2u);
    EXPECT_EQ(selection()->length, 19u);
    EXPECT_EQ(cursorCell().row, 1);
    EXPECT_EQ(cursorCell().column, charColumn(4));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the release gives the capture back";

    s.click(cellPoint(3, hexColumn(0)).x, cellPoint(3, hexColumn(0)).y);
    EXPECT_FALSE(selection()) << "a click without a move selects nothing";
    s.device().click(cellPoint(4, hexColumn(5)).x, cellPoint(4, hexColumn(5)).y, KC_SHIFT);
    s.pump();
    ASSERT_TRUE(selection());
    EXPECT_EQ(selection()->start, 48u);
    EXPECT_EQ(selection()->length, 22u);

    // Held below the client, the drag scrolls the view on a line a move
    // and the selection follows the bottom row; x = 40 is the blank before
    // the bytes, which stands for the row's first.
    s.device().drag({cellPoint(0, hexColumn(0)), {40, -20}, {40, -20}, {40, -20}});
    s.pump();
    EXPECT_EQ(viewState.topOffset, 3u * 16);
    ASSERT_TRUE(selection());
    EXPECT_EQ(selection()->start, 0u);
    EXPECT_EQ(selection()->end(), 3u * 16 + 24u * 16 + 1u);
}

TEST_F(Selection, TheSelectionIsHighlightedInBothAreasAndNothingElse)
{
    ProgramSession& s = start();
    for (LONG column = 0; column < viewState.columnsPerLine; ++column)
        ASSERT_FALSE(background(0, column)) << "without a selection no cell has a background";

    // Bytes 6 to 9 of the top row: across the bar between the groups.
    placeCursor(0, hexColumn(6));
    s.pump();
    for (int i = 0; i < 10; ++i)
        s.key(VK_RIGHT, KC_SHIFT);
    ASSERT_EQ(selection()->start, 6u);
    ASSERT_EQ(selection()->length, 4u);
    EXPECT_EQ(background(0, hexColumn(6)), HIGHLIGHT);
    EXPECT_EQ(background(0, hexColumn(7) + 2), HIGHLIGHT) << "the blank and the bar between the groups";
    EXPECT_EQ(background(0, hexColumn(9) + 1), HIGHLIGHT);
    EXPECT_FALSE(background(0, hexColumn(6) - 1));
    EXPECT_FALSE(background(0, hexColumn(9) + 2));
    for (ULONG i = 6; i <= 9; ++i)
        EXPECT_EQ(background(0, charColumn(i)), HIGHLIGHT);
    EXPECT_FALSE(background(0, charColumn(5)));
    EXPECT_FALSE(background(0, charColumn(10)));
    EXPECT_FALSE(background(1, hexColumn(6)));
    // The text under the highlight is the line's own.
    EXPECT_EQ(s.screen()[0].substr(static_cast<std::size_t>(hexColumn(6)), 13), "06 07 | 08 09");

    s.key(VK_RIGHT);
    EXPECT_FALSE(background(0, hexColumn(6))) << "cleared, the highlight goes";
}

}  // namespace
