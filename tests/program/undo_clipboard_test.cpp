// Undo and redo, the clipboard and insert mode, in the real program on the
// headless device.
//
// Index: the fixture on a file of 64 counting bytes; undo of every kind of
// change, one step for a run of typing; the place undo shows; modified
// and the save; redo dropped by a new change; copy's forms; paste of the
// program's own copy and of another program's bytes and text; cut; a copy
// of another document; insert mode.
#include "core/layout.h"
#include "core/selection.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"
#include "tests/support/sparse_document.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each byte holds its own offset modulo 256, so a missing, doubled or moved byte shows at once. In
// the 64-byte file, value and offset are the same number; at 4096 bytes the pattern repeats every
// 256.
Bytes counting(std::size_t n)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

using Forms = pm::HeadlessDevice::ClipboardForms;

// `bytes` with `put` written over them from `at`, or put in there.
Bytes with(Bytes bytes, std::size_t at, const Bytes& put, bool insert = false)
{
    // Inserting grows the copy by the size of `put`. Overwriting does not grow it, so `at` plus
    // that size must stay within `bytes`; cases that run past the end build their expected bytes
    // by hand instead.
    if (insert)
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), put.begin(), put.end());
    else
        for (std::size_t i = 0; i < put.size(); ++i)
            bytes[at + i] = put[i];
    return bytes;
}

// Drives one session at a time on a file of known bytes. A test calls start() first, since s() and
// the helpers built on it dereference an optional that is empty until then. The members are public
// because the case tables call them through plain function pointers taking an Undo&.
class Undo : public ::testing::Test {
public:
    // May be called repeatedly in one test: emplace destroys the previous session before it builds
    // the next, so each round begins on a freshly written file with no undo history from the round
    // before.
    ProgramSession& start(const Bytes& bytes = counting(64))
    {
        path_ = writeTestFile("undo.bin", bytes);
        session_.emplace(optionsWithFile(path_));
        return *session_;
    }
    ProgramSession& s() { return *session_; }
    LONG hexColumn(ULONG i) const
    {
        return static_cast<LONG>(viewState.columnTable[LineFormat::groupOf(i)] + LineFormat::offsetInGroup(i));
    }
    // The character area begins at the table entry after the hex groups' closing one and takes one
    // column per byte, where the hex area takes three.
    LONG charColumn(ULONG i) const { return static_cast<LONG>(viewState.columnTable[viewState.groupCount + 1] + i); }
    // Placing the cursor alone tells the program nothing; the posted message makes it take up the
    // new position, as the status line tests do too.
    void at(LONG row, LONG column)
    {
        placeCursor(row, column);
        s().post(UM_SETCURSORPOS);
    }
    // The key press only queues input, and the pump lets the program act on it, so callers can
    // check the result right after the call. `more` adds modifiers such as KC_SHIFT.
    void ctrl(char letter, USHORT more = 0)
    {
        s().device().pressLetter(letter, static_cast<USHORT>(KC_CTRL | more));
        s().pump();
    }
    void command(USHORT id) { s().post(WM_COMMAND, MPFROMSHORT(id)); }
    // The cursor's byte as the status line would take it.
    std::uint64_t cursorByte() const
    {
        // Set beforehand so that a failed lookup, which the expectation reports, still returns a
        // defined value.
        std::uint64_t offset = 0;
        EXPECT_TRUE(nearestByte(cursorCell(), offset));
        return offset;
    }

    std::string path_;
    std::optional<ProgramSession> session_;
};

TEST_F(Undo, EveryKindOfChangeGoesBackAndForth)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture passed in.
        void (*change)(Undo&);
        Bytes after;
    };
    const Bytes original = counting(64);
    const Case cases[] = {
        {"a run of hex typing is one step",
         [](Undo& t) { t.s().type("AA BB CC"); },
         with(original, 0, {0xAA, 0xBB, 0xCC})},
        {"a run of characters", [](Undo& t) { t.at(1, t.charColumn(2)); t.s().type("xyz"); },
         with(original, 18, {'x', 'y', 'z'})},
        {"growth past the end", [](Undo& t) { t.at(5, t.hexColumn(2)); t.s().type("7"); },
         [] { Bytes b = counting(64); b.resize(83, 0); b[82] = 0x70; return b; }()},
        {"a Delete", [](Undo& t) { t.at(0, t.hexColumn(3)); t.s().key(VK_DELETE); },
         [] { Bytes b = counting(64); b.erase(b.begin() + 3); return b; }()},
        {"the Delete of a selection",
         [](Undo& t) {
             t.at(0, t.hexColumn(1));
             // The selection includes the byte the cursor ends on: from byte 1 one line down is
             // byte 17, so 17 bytes go and 47 remain.
             t.s().key(VK_DOWN, KC_SHIFT);
             t.s().key(VK_DELETE);
         },
         [] { Bytes b = counting(64); b.erase(b.begin() + 1, b.begin() + 18); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        c.change(*this);
        // Stops here if the change itself went wrong, as the undo checks below would then prove
        // nothing.
        ASSERT_EQ(s().document(), c.after);
        EXPECT_TRUE(viewState.modified);
        ctrl('z');
        EXPECT_EQ(s().document(), original);
        EXPECT_FALSE(viewState.modified) << "back at the bytes read";
        // A second undo must find nothing left. Had the typed run been stored digit by digit, the
        // first undo would have taken back only its end.
        ctrl('z');
        EXPECT_EQ(s().document(), original) << "one step only";
        ctrl('y');
        EXPECT_EQ(s().document(), c.after);
        EXPECT_TRUE(viewState.modified);
        ctrl('z');
        ctrl('z', KC_SHIFT);  // Ctrl+Shift+Z redoes too
        EXPECT_EQ(s().document(), c.after);
    }
}

TEST_F(Undo, TypingElsewhereOrAfterACommandIsAStepOfItsOwn)
{
    start();
    s().type("1");
    s().key(VK_SHIFT);  // Shift on its own, as before a capital, is no move
    s().type("1");
    at(2, hexColumn(4));
    // Row 2, byte 4 is offset 36. The cursor then stands on byte 37, where the third run goes.
    s().type("22");
    // The bytes 36 and 37 are neighbours, so it is the command and the arrow key between them, not
    // a gap in the offsets, that must end the run.
    command(IDM_SELECTALL);
    s().key(VK_RIGHT);
    s().type("33");
    Bytes expected = with(with(with(counting(64), 0, {0x11}), 36, {0x22}), 37, {0x33});
    ASSERT_EQ(s().document(), expected);
    ctrl('z');
    EXPECT_EQ(s().document(), with(with(counting(64), 0, {0x11}), 36, {0x22}));
    ctrl('z');
    EXPECT_EQ(s().document(), with(counting(64), 0, {0x11}));
    ctrl('z');
    EXPECT_EQ(s().document(), counting(64));
}

TEST_F(Undo, UndoShowsThePlaceOfTheChange)
{
    // 4096 bytes make 256 lines, enough for two Page Downs to leave the first page; the usual 64
    // bytes fill only four lines.
    start(counting(4096));
    at(3, charColumn(5));
    s().type("q");
    s().key(VK_PAGEDOWN);
    s().key(VK_PAGEDOWN);
    // View, byte and area now all differ from those of the change at offset 3 * 16 + 5 = 53, so
    // undo has to bring back each of them.
    at(0, hexColumn(0));
    ctrl('z');
    EXPECT_EQ(viewState.topOffset, 0u) << "the view the change was made in";
    EXPECT_EQ(cursorByte(), 3u * 16 + 5);
    EXPECT_EQ(cursorCell().column, charColumn(5)) << "in the area it was typed in";
    ctrl('y');
    EXPECT_EQ(cursorByte(), 3u * 16 + 6) << "after a redo, on the byte after the change";
}

TEST_F(Undo, ModifiedFollowsTheSavedStateAndANewChangeDropsRedo)
{
    start();
    s().type("99");
    ctrl('s');
    EXPECT_FALSE(viewState.modified);
    ctrl('z');
    // The file now holds 0x99 in byte 0 while the document is back at 0x00, so modified compares
    // with the last save and not with the bytes first read.
    EXPECT_TRUE(viewState.modified) << "undo goes back behind the save";
    EXPECT_EQ(s().document(), counting(64));
    ctrl('y');
    EXPECT_FALSE(viewState.modified) << "back at the saved bytes";

    ctrl('z');
    // This drops the redo step that led to the saved 0x99. The undo below therefore returns to the
    // original bytes but stays modified.
    s().type("55");
    ctrl('y');
    EXPECT_EQ(s().document(), with(counting(64), 0, {0x55})) << "nothing to redo after a new change";
    ctrl('z');
    EXPECT_EQ(s().document(), counting(64));
    EXPECT_TRUE(viewState.modified) << "the saved state can no longer be reached";
}

TEST_F(Undo, CopyOffersBytesAndTextOfTheCursorsArea)
{
    start();
    at(0, hexColumn(1));
    // A hex byte spans three columns, two digits and a blank, so three steps lead from byte 1 to
    // the first digit of byte 2, and both bytes are selected.
    s().key(VK_RIGHT, KC_SHIFT);
    s().key(VK_RIGHT, KC_SHIFT);
    s().key(VK_RIGHT, KC_SHIFT);
    ctrl('c');
    EXPECT_EQ(s().device().clipboard(), (Forms{{"text/plain", "01 02"}, {"application/octet-stream", "\x01\x02"}}));

    // Characters in the character area.
    at(2, charColumn(1));
    // Lands on byte 32, the blank; the Shift+Right after it adds byte 33, the '!'.
    s().key(VK_LEFT);
    s().key(VK_RIGHT, KC_SHIFT);
    ctrl('c');
    EXPECT_EQ(s().device().clipboard(), (Forms{{"text/plain", " !"}, {"application/octet-stream", " !"}}));
    // Only the text form changes to digits; the raw bytes are the same as for the plain copy.
    command(IDM_COPYHEX);
    EXPECT_EQ(s().device().clipboard(), (Forms{{"text/plain", "20 21"}, {"application/octet-stream", " !"}}));

    // Without a selection, the byte under the cursor; a zero byte is a
    // blank in the text.
    at(0, charColumn(1));
    // A plain arrow leaves no selection behind, so the copy takes byte 0 alone.
    s().key(VK_LEFT);
    ctrl('c');
    EXPECT_EQ(s().device().clipboard(), (Forms{{"text/plain", " "}, {"application/octet-stream", std::string(1, '\0')}}));
}

TEST_F(Undo, PasteOvertypesOrInsertsOneStepAndGrowsPastTheEnd)
{
    struct Case {
        const char* name;
        bool insert;
        LONG row;
        ULONG byte;
        Bytes after;
    };
    // The values of bytes 1 to 3 in the counting file, which the six steps below select: two bytes
    // on at three columns each.
    const Bytes copied = {0x01, 0x02, 0x03};
    const Case cases[] = {
        {"overtype", false, 2, 4, with(counting(64), 36, copied)},
        {"insert", true, 2, 4, with(counting(64), 36, copied, true)},
        {"overtype over the end", false, 3, 14, [] { Bytes b = counting(62); b.push_back(1); b.push_back(2); b.push_back(3); return b; }()},
        {"past the end, the gap filled", false, 4, 2, [] { Bytes b = counting(64); b.resize(66, 0); b.push_back(1); b.push_back(2); b.push_back(3); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        at(0, hexColumn(1));
        s().key(VK_RIGHT, KC_SHIFT);
        s().key(VK_RIGHT, KC_SHIFT);
        s().key(VK_RIGHT, KC_SHIFT);
        s().key(VK_RIGHT, KC_SHIFT);
        s().key(VK_RIGHT, KC_SHIFT);
        s().key(VK_RIGHT, KC_SHIFT);
        ctrl('c');
        // A session starts in overtype mode, so one press switches to insert.
        if (c.insert)
            s().key(VK_INSERT);
        at(c.row, hexColumn(c.byte));
        ctrl('v');
        EXPECT_EQ(s().document(), c.after);
        // Also holds where the paste grew the document: from row 4, byte 2 the cursor ends at 64 +
        // 2 + 3 = 69, just past the last byte.
        EXPECT_EQ(cursorByte(), c.row * 16u + c.byte + 3) << "the cursor after the pasted bytes";
        ctrl('z');
        EXPECT_EQ(s().document(), counting(64));
    }
}

TEST_F(Undo, AnotherProgramsBytesAndTextPaste)
{
    struct Case {
        const char* name;
        Forms forms;
        // Decides how text is read: in the hex area, text made up of hex digits and white space
        // becomes byte values, while any other text, and all text in the character area, goes in
        // as its characters.
        bool characterArea;
        Bytes put;
    };
    const Case cases[] = {
        {"hex digits in the hex area", {{"text/plain", "48 65\n6c6C"}}, false, {0x48, 0x65, 0x6C, 0x6C}},
        {"hex digits in the character area", {{"text/plain", "48 65"}}, true, {'4', '8', ' ', '6', '5'}},
        {"other text in the hex area", {{"text/plain", "4 8 GO"}}, false, {'4', ' ', '8', ' ', 'G', 'O'}},
        {"raw bytes before text", {{"application/octet-stream", std::string("\x00\xFF", 2)}, {"text/plain", "41"}},
         false, {0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        s().device().setClipboard(c.forms);
        at(1, c.characterArea ? charColumn(0) : hexColumn(0));
        ctrl('v');
        EXPECT_EQ(s().document(), with(counting(64), 16, c.put));
    }
    start();
    s().device().setClipboard({});
    // Start-up writes to the log too; cleared, it can be compared whole, so the beep must be the
    // sole entry.
    s().device().clearLog();
    ctrl('v');
    EXPECT_EQ(s().device().log(), std::vector<std::string>{"beep"}) << "nothing to paste";
    EXPECT_EQ(s().document(), counting(64));
}

TEST_F(Undo, CutTakesTheBytesAwayAndACopyPastesIntoAnotherDocument)
{
    start();
    at(0, hexColumn(2));
    s().key(VK_RIGHT, KC_SHIFT);
    s().key(VK_RIGHT, KC_SHIFT);
    s().key(VK_RIGHT, KC_SHIFT);
    ctrl('x');
    Bytes cut = counting(64);
    // Three steps from byte 2 reach byte 3, so two bytes are cut.
    cut.erase(cut.begin() + 2, cut.begin() + 4);
    EXPECT_EQ(s().document(), cut);
    EXPECT_EQ(s().device().clipboard().back(), (std::pair<std::string, std::string>{"application/octet-stream", "\x02\x03"}));

    // New: the copy belongs to the document let go, and pastes as bytes.
    s().device().queueBoxAnswer(MBID_YES);
    // The cut left the document modified, so New asks first; the answer queued above lets it go
    // on.
    ctrl('n');
    EXPECT_EQ(s().document(), Bytes{});
    ctrl('v');
    EXPECT_EQ(s().document(), (Bytes{0x02, 0x03}));
    ctrl('z');
    EXPECT_EQ(s().document(), Bytes{});
}

// Past 64 MiB a copy stays inside the program: another program finds no
// form of it, while a paste puts its pieces in at once, and undo takes
// them out again.
TEST(LargeCopy, StaysInsideTheProgramAndPastesAsPieces)
{
    ProgramSession s;
    const std::uint64_t length = std::uint64_t{5} << 30;  // past 4 GiB too
    // Declared after the session it refers to, so it is destroyed before it.
    SparseDocument document(s, length);
    s.device().pressLetter('a', KC_CTRL);
    s.device().pressLetter('c', KC_CTRL);
    s.pump();
    EXPECT_EQ(s.device().clipboard(), Forms{});
    // In insert mode the paste adds its full length, so 5 GiB become 10; overtyping would not show
    // that.
    s.key(VK_INSERT);
    s.device().pressLetter('v', KC_CTRL);
    s.pump();
    EXPECT_EQ(viewState.docLength, 2 * length);
    EXPECT_TRUE(viewState.modified);
    s.device().pressLetter('z', KC_CTRL);
    s.pump();
    EXPECT_EQ(viewState.docLength, length);
    EXPECT_FALSE(viewState.modified);
}

TEST_F(Undo, InsertModeInsertsCharactersAndBytesOfTwoDigits)
{
    start();
    s().key(VK_INSERT);
    at(0, hexColumn(2));
    s().type("41");
    EXPECT_EQ(s().document(), with(counting(64), 2, {0x41}, true)) << "the first digit inserts, the second overtypes";
    at(1, charColumn(0));
    s().type("ab");
    EXPECT_EQ(s().document(), with(with(counting(64), 2, {0x41}, true), 16, {'a', 'b'}, true));
    // Two steps, one for each place typed at: the first undo removes "ab", the second the inserted
    // 0x41.
    ctrl('z');
    ctrl('z');
    EXPECT_EQ(s().document(), counting(64));
    // The key toggles, so this returns to overtype and the document below keeps its 64 bytes.
    s().key(VK_INSERT);
    at(0, hexColumn(2));
    s().type("41");
    EXPECT_EQ(s().document(), with(counting(64), 2, {0x41})) << "overtype again";
}

}  // namespace
