// Where the order of posted requests is the behaviour: each case records the
// messages the client posted to itself while one key and everything it
// caused ran, and compares them with a table.
#include "core/cell_model.h"
#include "core/view_state.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Table = MessageLog::Table;
constexpr MessageLog::How posted = MessageLog::posted;

struct OrderCase {
    const char* name;
    std::size_t docLength;
    LONG row;        // where the cursor starts; -1 for the bottom row
    LONG column;     // a column, or one of the markers below
    ULONG topOffset;
    std::function<void(ProgramSession&)> key;
    Table posts;
    LONG endRow;     // where the cursor ends, with the layout at the end
    LONG endColumn;
};

constexpr LONG FIRST_DIGIT = -1;  // columnTable[0]
constexpr LONG FIRST_CHAR = -2;   // columnTable[groupCount + 1]

LONG resolveColumn(LONG column)
{
    ViewState& vs = viewState;
    if (column == FIRST_DIGIT)
        return static_cast<LONG>(vs.columnTable[0]);
    if (column == FIRST_CHAR)
        return static_cast<LONG>(vs.columnTable[vs.groupCount + 1]);
    return column;
}

void typeOne(ProgramSession& s, char c)
{
    s.type(std::string(1, c));
}

TEST(KeyOrder, PostsOfOneKeyInOrder)
{
    // A 16-byte document has one address digit; growing it to 17 bytes needs
    // two, so the relayout resizes the window and puts the cursor back on the
    // top row's first digit (column 5 then). Growth by a digit steps on
    // before that reset, growth by a character after it.
    const OrderCase cases[] = {
        {"growth by a digit", 16, 1, FIRST_DIGIT, 0, [](ProgramSession& s) { typeOne(s, '7'); },
         {{WM_CHAR, posted}, {UM_RELAYOUT, posted}, {UM_SETCURSORPOS, posted}, {UM_MAKECURSOR, posted}}, 0, 5},
        {"growth by a character", 16, 1, FIRST_CHAR, 0, [](ProgramSession& s) { typeOne(s, 'x'); },
         {{UM_RELAYOUT, posted}, {WM_CHAR, posted}, {UM_MAKECURSOR, posted}, {UM_SETCURSORPOS, posted}}, 0, 6},
        {"overtype", 16, 0, FIRST_DIGIT, 0, [](ProgramSession& s) { typeOne(s, '7'); },
         {{WM_CHAR, posted}, {UM_SETCURSORPOS, posted}}, 0, 5},
        // VK_END runs before VK_UP: the cursor move comes before the scroll.
        {"backspace in column 0 of the top row", 400, 0, 0, 16,
         [](ProgramSession& s) { s.key(VK_BACKSPACE); },
         {{WM_CHAR, posted}, {WM_CHAR, posted}, {UM_SETCURSORPOS, posted}, {UM_SCROLL, posted},
          {UM_SETCURSORPOS, posted}},
         0, 73},
        {"backspace in column 0 below the top row", 400, 3, 0, 0,
         [](ProgramSession& s) { s.key(VK_BACKSPACE); },
         {{WM_CHAR, posted}, {WM_CHAR, posted}, {UM_SETCURSORPOS, posted}, {UM_SETCURSORPOS, posted}}, 2, 73},
        // At the document's end VK_DOWN finds nothing to scroll; the
        // Ctrl+VK_DOWN posted after it brings a fresh row into view.
        {"line advance on the bottom row at the end", 400, -1, FIRST_DIGIT, 0,
         [](ProgramSession& s) { s.key(VK_NEWLINE); },
         {{WM_CHAR, posted}, {WM_CHAR, posted}, {UM_SETCURSORPOS, posted}, {UM_SCROLL, posted},
          {UM_SETCURSORPOS, posted}},
         -1, FIRST_DIGIT},
        {"line advance on the bottom row with more below", 800, -1, FIRST_CHAR, 0,
         [](ProgramSession& s) { s.key(VK_NEWLINE); },
         {{WM_CHAR, posted}, {UM_SCROLL, posted}, {UM_SETCURSORPOS, posted}}, -1, FIRST_CHAR},
        {"line advance above the bottom row", 400, 3, FIRST_CHAR, 0,
         [](ProgramSession& s) { s.key(VK_NEWLINE); },
         {{WM_CHAR, posted}, {UM_SETCURSORPOS, posted}}, 4, FIRST_CHAR},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSession session(optionsWithFile(writeTestFile("order.bin", Bytes(c.docLength, 0x11))));
        ViewState& vs = session.state();
        ASSERT_EQ(vs.docLength, c.docLength);
        const LONG bottom = vs.linesPerPage - 1;
        const LONG startRow = c.row < 0 ? bottom : c.row;
        vs.topOffset = c.topOffset;
        placeCursor(startRow, resolveColumn(c.column));
        WinInvalidateRect(session.client(), nullptr, FALSE);
        session.pump();

        MessageLog log(session.client());
        c.key(session);
        EXPECT_EQ(log.posts(), c.posts);
        const CursorCell cell = cursorCell();
        EXPECT_EQ(cell.row, c.endRow < 0 ? bottom : c.endRow);
        EXPECT_EQ(cell.column, resolveColumn(c.endColumn));
    }
}

}  // namespace
