// The frame's status line, scroll bar and Edit menu in the real program on
// the headless device: what they show as the cursor, the document and the
// selection change, and the bar moving the view.
//
// Index: the status line's fields; the scroll bar's range, steps and drag,
// on a page, on many pages and on more lines than its positions; the Edit
// items disabled while they cannot act.
#include "core/layout.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"
#include "tests/support/sparse_document.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> statusFields(ProgramSession& s)
{
    std::map<std::string, std::string> fields;
    if (const std::vector<pm::StatusField>* line = s.device().statusLine())
        for (const pm::StatusField& field : *line)
            fields[field.name] = field.text;
    return fields;
}

LONG hexColumn(ULONG i)
{
    return static_cast<LONG>(viewState.columnTable[LineFormat::groupOf(i)] + LineFormat::offsetInGroup(i));
}

const pm::MenuItem* menuItem(ProgramSession& s, USHORT id)
{
    for (const pm::MenuItem& bar : s.device().menu())
        for (const pm::MenuItem& item : bar.submenu)
            if (item.id == id)
                return &item;
    return nullptr;
}

TEST(StatusLine, FieldsFollowTheCursorTheByteTheSelectionAndTheDocument)
{
    ProgramSession s;
    s.post(WM_COMMAND, MPFROMSHORT(IDM_ASCIITABLE));
    auto fields = statusFields(s);
    EXPECT_EQ(fields["Offset"], "Offset 00 (0)");
    EXPECT_EQ(fields["Byte"], "Byte 00  0  +0") << "a control byte has no character here";
    EXPECT_EQ(fields["Selection"], "");
    EXPECT_EQ(fields["Length"], "Length 256");
    EXPECT_EQ(fields["Mode"], "OVR");
    EXPECT_EQ(fields["Modified"], "");

    struct Case {
        LONG row;
        LONG column;
        const char* offset;
        const char* byte;
    };
    const Case cases[] = {
        {4, hexColumn(13), "Offset 4D (77)", "Byte 4D  77  +77  'M'"},
        {4, hexColumn(13) + 1, "Offset 4D (77)", "Byte 4D  77  +77  'M'"},
        {4, hexColumn(13) + 2, "Offset 4E (78)", "Byte 4E  78  +78  'N'"},  // the blank before byte 14
        {15, hexColumn(15), "Offset FF (255)", "Byte FF  255  -1  '\xFF'"},
        {0, hexColumn(10), "Offset 0A (10)", "Byte 0A  10  +10"},
        {16, hexColumn(0), "Offset 100 (256)", "Byte -- (end)"},
    };
    for (const Case& c : cases) {
        placeCursor(c.row, c.column);
        s.post(UM_SETCURSORPOS);
        fields = statusFields(s);
        EXPECT_EQ(fields["Offset"], c.offset);
        EXPECT_EQ(fields["Byte"], c.byte);
    }

    placeCursor(1, hexColumn(0));
    s.key(VK_DOWN, KC_SHIFT);
    EXPECT_EQ(statusFields(s)["Selection"], "Selected 10, 17 bytes");
    s.key(VK_INSERT);
    EXPECT_EQ(statusFields(s)["Mode"], "INS");
    s.key(VK_INSERT);
    EXPECT_EQ(statusFields(s)["Mode"], "OVR");
    s.type("7");
    EXPECT_EQ(statusFields(s)["Modified"], "Modified");
}

TEST(ScrollBar, ShowsTheViewAndMovesIt)
{
    ProgramSession s;
    const pm::ScrollBarState* bar = s.device().scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->last, 0) << "an empty document has nowhere to scroll";

    // 4096 bytes: 256 lines of 16, 25 on the page, so the view starts at
    // lines 0 to 231.
    const std::string path = writeTestFile("bar.bin", Bytes(4096, 0x41));
    s.post(UM_LOADFILE, MPFROMP(path.c_str()));
    bar = s.device().scrollBar();
    EXPECT_EQ(bar->first, 0);
    EXPECT_EQ(bar->last, 231);
    EXPECT_EQ(bar->position, 0);
    EXPECT_EQ(bar->visible, 25);
    EXPECT_EQ(bar->total, 256);

    s.device().scroll(SB_LINEDOWN);
    s.pump();
    EXPECT_EQ(viewState.topOffset, 16u);
    EXPECT_EQ(s.device().scrollBar()->position, 1);
    s.device().scroll(SB_PAGEDOWN);
    s.pump();
    EXPECT_EQ(viewState.topOffset, 16u + 25 * 16);
    s.device().dragSlider({100, 231});
    s.pump();
    EXPECT_EQ(viewState.topOffset, 231u * 16);
    EXPECT_EQ(s.screen().back().substr(0, 4), " FF0") << "the last line on the bottom row";
    s.key(VK_HOME, KC_CTRL);
    EXPECT_EQ(s.device().scrollBar()->position, 0);
}

TEST(ScrollBar, MoreLinesThanPositionsReachBothEndsExactly)
{
    ProgramSession s;
    // 100 GiB at 16 bytes a line: offsets past 2^31 and more lines than
    // 2^32, far more than the bar's 32767 positions.
    const std::uint64_t length = std::uint64_t{100} << 30;
    SparseDocument document(s, length);
    const std::uint64_t lastTop = std::uint64_t{length} - 25 * 16;
    const pm::ScrollBarState* bar = s.device().scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->last, 32767);

    s.device().dragSlider({32767});
    s.pump();
    EXPECT_EQ(viewState.topOffset, lastTop);
    EXPECT_EQ(s.device().scrollBar()->position, 32767);
    s.device().dragSlider({16384});
    s.pump();
    const double share = static_cast<double>(viewState.topOffset) / static_cast<double>(lastTop);
    EXPECT_NEAR(share, 16384.0 / 32767, 1e-4);
    EXPECT_EQ(viewState.topOffset % 16, 0u);
    s.device().dragSlider({0});
    s.pump();
    EXPECT_EQ(viewState.topOffset, 0u);
    s.key(VK_END, KC_CTRL);
    EXPECT_EQ(s.device().scrollBar()->position, 32767) << "Ctrl+End is the bar's last position";

    // A line step on a bar of proportional positions still moves one line.
    s.key(VK_HOME, KC_CTRL);
    s.device().scroll(SB_LINEDOWN);
    s.pump();
    EXPECT_EQ(viewState.topOffset, 16u);
    EXPECT_EQ(s.device().scrollBar()->position, 0);
}

TEST(EditMenu, ItemsAreDisabledWhileTheyCannotAct)
{
    ProgramSession s;
    const auto disabled = [&](USHORT id) {
        const pm::MenuItem* item = menuItem(s, id);
        return item != nullptr && item->disabled;
    };
    for (USHORT id : {IDM_UNDO, IDM_REDO, IDM_CUT, IDM_COPY, IDM_COPYHEX, IDM_DELETE, IDM_SELECTALL, IDM_FIND,
                      IDM_GOTO})
        EXPECT_TRUE(disabled(id)) << "empty document: item " << id;
    EXPECT_FALSE(disabled(IDM_PASTE));

    s.post(WM_COMMAND, MPFROMSHORT(IDM_ASCIITABLE));
    for (USHORT id : {IDM_CUT, IDM_COPY, IDM_COPYHEX, IDM_DELETE, IDM_SELECTALL})
        EXPECT_FALSE(disabled(id)) << "the cursor on a byte: item " << id;
    placeCursor(20, hexColumn(0));
    s.post(UM_SETCURSORPOS);
    EXPECT_TRUE(disabled(IDM_COPY)) << "past the end";
    s.key(VK_UP, KC_SHIFT);
    s.key(VK_UP, KC_SHIFT);
    s.key(VK_UP, KC_SHIFT);
    s.key(VK_UP, KC_SHIFT);
    s.key(VK_UP, KC_SHIFT);
    EXPECT_FALSE(disabled(IDM_COPY)) << "a selection reaching into the document";

    // A command that cannot act only beeps, from its key too.
    s.device().clearLog();
    s.device().pressLetter('z', KC_CTRL);
    s.pump();
    EXPECT_EQ(s.device().log(), std::vector<std::string>{"beep"});
}

}  // namespace
