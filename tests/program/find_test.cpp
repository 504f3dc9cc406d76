// The find's searches as the window waits for them: Escape and an edit end
// a search that runs, and the Go to Offset text is read in each of its
// forms.
#include "core/view_state.h"
#include "find/find_state.h"
#include "find/offset_text.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"
#include "tests/support/sparse_document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string searchWord(ProgramSession& s)
{
    if (const std::vector<pm::StatusField>* line = s.device().statusLine())
        for (const pm::StatusField& field : *line)
            if (field.name == "Search")
                return field.text;
    return "(no field)";
}

// A search of a terabyte of zeros, started the way Ctrl+G starts it, but
// sent, so that the test acts while it runs: uncancelled it would run for
// minutes.
void startLongSearch(ProgramSession& s)
{
    FindState* state = findState();
    ASSERT_NE(state, nullptr);
    state->fields.pattern = "DE AD BE EF";
    state->everSearched = true;
    WinSendMsg(viewState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_FINDNEXT), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    ASSERT_NE(state->awaited, 0u) << "no search runs";
    (void)s;
}

TEST(FindSearch, EscapeCancelsTheSearchThatRuns)
{
    ProgramSession s;
    SparseDocument terabyte(s, std::uint64_t{1} << 40);
    startLongSearch(s);
    WinSendMsg(viewState.hwndClient, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 1), MPFROM2SHORT(0, VK_ESC));
    s.pump();
    EXPECT_EQ(searchWord(s), "Search cancelled");
    EXPECT_TRUE(viewState.find->jobs.empty()) << "the search's thread was waited for";
    // Escape with nothing running is the key it was: the view does not change.
    const auto before = s.screen();
    s.key(VK_ESC);
    EXPECT_EQ(s.screen(), before);
    EXPECT_EQ(searchWord(s), "Search cancelled");
}

TEST(FindSearch, AnEditWhileTheSearchRunsEndsIt)
{
    ProgramSession s;
    SparseDocument terabyte(s, std::uint64_t{1} << 40);
    startLongSearch(s);
    // A hex digit typed over the first byte, while the search reads on.
    WinSendMsg(viewState.hwndClient, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('7', 0));
    s.pump();
    EXPECT_EQ(searchWord(s), "Stopped: the document changed");
    EXPECT_TRUE(viewState.modified) << "the digit was typed";
    EXPECT_TRUE(viewState.find->jobs.empty()) << "the search's thread was waited for";
    // The next search reads the document as it is now: the byte typed.
    viewState.find->fields.pattern = "70";
    s.post(WM_COMMAND, MPFROMSHORT(IDM_FINDNEXT));
    EXPECT_EQ(searchWord(s), "Found at 0000000000");
}

TEST(FindSearch, ANewSearchReplacesTheOneThatRuns)
{
    ProgramSession s;
    SparseDocument terabyte(s, std::uint64_t{1} << 40);
    startLongSearch(s);
    const ULONG first = viewState.find->awaited;
    // Backward from the start wraps to the end, where zeros match at once.
    viewState.find->fields.pattern = "00 00";
    WinSendMsg(viewState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_FINDPREV), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    EXPECT_NE(viewState.find->awaited, first);
    s.pump();
    EXPECT_EQ(searchWord(s), "Wrapped, found at FFFFFFFFFE");
}

TEST(GoToOffsetText, ReadsEachFormAndRefusesWhatNamesNoPlace)
{
    using Kind = OffsetAnswer::Kind;
    struct Case {
        const char* text;
        bool decimal;
        Kind kind;
        std::uint64_t offset;
    };
    // The cursor at 0x100 of a document of 0x1000 bytes.
    const Case cases[] = {
        {"1F0", false, Kind::Offset, 0x1F0},
        {" 0x1f0 ", false, Kind::Offset, 0x1F0},
        {"496", true, Kind::Offset, 496},
        {"496.", false, Kind::Offset, 496},
        {"0x10", true, Kind::Offset, 0x10},
        {"+10", false, Kind::Offset, 0x110},
        {"-10.", false, Kind::Offset, 0x100 - 10},
        {"\xE2\x88\x92" "100", false, Kind::Offset, 0},
        {"1000", false, Kind::Offset, 0x1000},
        {"1001", false, Kind::PastTheEnd, 0x1001},
        {"-101", false, Kind::BeforeStart, 0},
        {"", false, Kind::Empty, 0},
        {"12G", false, Kind::NotANumber, 0},
        {"1F", true, Kind::NotANumber, 0},
        {"0x", false, Kind::NotANumber, 0},
        {"10000000000000000", false, Kind::TooLarge, 0},
        {"+FFFFFFFFFFFFFFFF", false, Kind::TooLarge, 0},
    };
    for (const Case& c : cases) {
        const OffsetAnswer answer = parseOffsetText(c.text, c.decimal, 0x100, 0x1000);
        EXPECT_EQ(answer.kind, c.kind) << c.text;
        EXPECT_EQ(answer.offset, c.offset) << c.text;
    }
}

}  // namespace
