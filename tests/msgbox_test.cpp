// Information boxes, error boxes and the report of a failed call, as the
// program hands them to the window system.
#include "shell/msgbox.h"
#include "tests/support/program_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <optional>

namespace {

// Records the message boxes the program asks for and checks their text, title, style and windows.
// Link-time wrappers stand between the program and the window system: one notes each box and
// passes it on, the others can replace the error information and count its release. Tests set the
// injected errors or queue an answer first, then call the box function, then read shownBoxes. The
// wrappers and tests share the globals below, which the fixture resets around each test.
struct ShownBox {
    HWND parent;
    HWND owner;
    std::string text;
    std::string title;
    ULONG style;
    int blocksFreed;  // error information blocks given back before the box
};
std::vector<ShownBox> shownBoxes;

// Error information to hand out instead of the layer's: nothing set means
// the layer's own; an empty optional means "no error information".
struct InjectedErrors {
    ERRORID id = 0;
    std::vector<std::string> messages;
};
std::optional<std::optional<InjectedErrors>> injected;
// Blocks made here and not yet freed. The free wrapper looks a pointer up in this list to tell
// them from the layer's own, which must go back to the layer.
std::vector<ERRINFO*> blocksHandedOut;
int blocksFreed = 0;

// The block as the window system lays it out: the fixed part, the array of
// offsets, then the NUL-terminated texts, every offset from the block's start.
ERRINFO* makeBlock(const InjectedErrors& errors)
{
    const auto count = static_cast<ULONG>(errors.messages.size());
    const ULONG arrayAt = static_cast<ULONG>(sizeof(ERRINFO));
    ULONG size = arrayAt + count * static_cast<ULONG>(sizeof(ULONG));
    for (const std::string& message : errors.messages)
        size += static_cast<ULONG>(message.size() + 1);
    char* block = static_cast<char*>(std::calloc(1, size));
    auto* info = reinterpret_cast<ERRINFO*>(block);
    info->cbFixedErrInfo = arrayAt;
    info->idError = errors.id;
    info->cDetailLevel = count;
    info->offaoffszMsg = arrayAt;
    ULONG textAt = arrayAt + count * static_cast<ULONG>(sizeof(ULONG));
    for (ULONG i = 0; i < count; ++i) {
        // The array holds offsets from the start of the block, not pointers; memcpy stores them
        // without relying on a cast of the char buffer.
        std::memcpy(block + arrayAt + i * sizeof(ULONG), &textAt, sizeof textAt);
        std::memcpy(block + textAt, errors.messages[i].c_str(), errors.messages[i].size() + 1);
        textAt += static_cast<ULONG>(errors.messages[i].size() + 1);
    }
    blocksHandedOut.push_back(info);
    return info;
}

}  // namespace

extern "C" {
// With the linker's wrap option, calls to a symbol go to its __wrap_ name, and __real_ reaches the
// original. The names contain the mangled C++ signature, and extern "C" keeps them from being
// mangled again. If a parameter type changes, the mangled part must change here too.
ULONG __real__Z13WinMessageBoxjjPKcS0_jj(HWND, HWND, PCSZ, PCSZ, ULONG, ULONG);
ERRINFO* __real__Z15WinGetErrorInfoj(HAB);
BOOL __real__Z16WinFreeErrorInfoP7ERRINFO(ERRINFO*);

ULONG __wrap__Z13WinMessageBoxjjPKcS0_jj(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style)
{
    // Noted before the real call, so the box is on record, with the count of blocks freed so far,
    // before it is answered. Text and title are copied into strings and so must not be null.
    shownBoxes.push_back({parent, owner, text, title, style, blocksFreed});
    return __real__Z13WinMessageBoxjjPKcS0_jj(parent, owner, text, title, id, style);
}

ERRINFO* __wrap__Z15WinGetErrorInfoj(HAB hab)
{
    if (!injected)
        return __real__Z15WinGetErrorInfoj(hab);
    // The outer optional is known to be set here; the inner one decides between a block and null.
    // Each call builds a new block, so one injection serves several reports.
    return *injected ? makeBlock(**injected) : nullptr;
}

BOOL __wrap__Z16WinFreeErrorInfoP7ERRINFO(ERRINFO* info)
{
    auto ours = std::find(blocksHandedOut.begin(), blocksHandedOut.end(), info);
    if (ours == blocksHandedOut.end())
        return __real__Z16WinFreeErrorInfoP7ERRINFO(info);
    // Taken off the list before the memory is released, so that a later layer block at the same
    // address is not mistaken for one of these.
    blocksHandedOut.erase(ours);
    std::free(info);
    ++blocksFreed;
    return TRUE;
}
}

namespace {

class Boxes : public ::testing::Test {
protected:
    // The session member is constructed before SetUp runs, so boxes shown while the program starts
    // are dropped here.
    void SetUp() override
    {
        shownBoxes.clear();
        injected.reset();
        blocksFreed = 0;
    }
    // Runs before the session is destroyed, so its shutdown and the next test's start see the
    // layer's own error information.
    void TearDown() override { injected.reset(); }

    ProgramSession session;
};

// The lines hold the call's name, the error id in hex, the number of messages, and the messages
// joined without a separator. With no messages the last line is just its 5 leading and 3 trailing
// spaces.
TEST_F(Boxes, ReportOfAFailedCallHasFourGermanLines)
{
    struct Case {
        std::vector<std::string> messages;
        const char* report;
    };
    const Case cases[] = {
        {{"A", "B"},
         "     qwpos    \n     Fehler  0x1001    \n     2 Eintr\x84"
         "ge in Fehlertabelle:   \n     AB   "},
        {{},
         "     qwpos    \n     Fehler  0x1001    \n     0 Eintr\x84"
         "ge in Fehlertabelle:   \n        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.size());
        shownBoxes.clear();
        blocksFreed = 0;
        injected = InjectedErrors{0x1001, c.messages};
        reportApiError(session.state().hab, session.client(), "qwpos");
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, c.report);
        EXPECT_EQ(shownBoxes[0].title, "Quarnix");
        EXPECT_EQ(shownBoxes[0].style, 0x4041u);
        EXPECT_EQ(shownBoxes[0].parent, HWND_DESKTOP);
        EXPECT_EQ(shownBoxes[0].owner, session.client());
        // The block is already freed when the box appears, so the report must have copied the
        // messages out of it by then.
        EXPECT_EQ(shownBoxes[0].blocksFreed, 1);
    }
}

TEST_F(Boxes, ReportWithoutErrorInformationShowsNothing)
{
    // An empty inner optional leaves the outer one set; assigning std::nullopt would clear the
    // outer one and bring back the layer's information.
    injected = std::optional<InjectedErrors>{};
    reportApiError(session.state().hab, session.client(), "qwpos");
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_TRUE(session.running());
}

TEST_F(Boxes, OverlongReportIsCutToItsBuffers)
{
    const std::string longMessage(150, 'm');
    injected = InjectedErrors{0xFFFFFFFF, {longMessage, longMessage, longMessage}};
    const std::string longName(400, 'n');
    // A name of 400 characters overfills the report by itself, so the whole text is cut to 299.
    reportApiError(session.state().hab, session.client(), longName.c_str());
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text.size(), 299u);
    EXPECT_EQ(shownBoxes[0].text.substr(0, 10), "     nnnnn");

    // The joined messages alone are cut to 199 characters.
    shownBoxes.clear();
    // With a short name the report has 286 characters and fits, so only the limit on the joined
    // messages shows: 450 characters cut to 199.
    reportApiError(session.state().hab, session.client(), "calc");
    ASSERT_EQ(shownBoxes.size(), 1u);
    const std::string& text = shownBoxes[0].text;
    EXPECT_EQ(text.substr(text.rfind('\n')), "\n     " + std::string(199, 'm') + "   ");
}

TEST_F(Boxes, InfoBoxFormatsItsTextLikePrintf)
{
    const std::string longPath(500, 'p');
    struct Case {
        // A callable per case, because infoBox takes different arguments in each. The percent
        // signs inside the path argument must come out unchanged, which fails if the finished text
        // is formatted a second time.
        std::function<void(HWND)> show;
        std::string text;
    };
    const Case cases[] = {
        {[](HWND owner) { infoBox(owner, "Help Init Error"); }, "Help Init Error"},
        {[](HWND owner) { infoBox(owner, "cannot set cp %d", 437); }, "cannot set cp 437"},
        {[](HWND owner) { infoBox(owner, "  saved  %s", "/tmp/100%s%d.bin"); }, "  saved  /tmp/100%s%d.bin"},
        // However long the arguments, the text is shown whole.
        {[&](HWND owner) { infoBox(owner, "  saved  %s", longPath.c_str()); }, "  saved  " + longPath},
    };
    for (const Case& c : cases) {
        shownBoxes.clear();
        c.show(session.client());
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, c.text);
        EXPECT_EQ(shownBoxes[0].title, "Quarnix");
        EXPECT_EQ(shownBoxes[0].style, 0x4030u);
        EXPECT_EQ(shownBoxes[0].parent, HWND_DESKTOP);
        EXPECT_EQ(shownBoxes[0].owner, session.client());
    }
}

TEST_F(Boxes, ErrorBoxOkOnlyClosesTheBox)
{
    MessageLog log(session.client());
    // The answer is queued first because errorBox returns only after the box has been answered.
    session.device().queueBoxAnswer(MBID_OK);
    errorBox(session.client(), "  cannot open file");
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].title, "Quarnix");
    EXPECT_EQ(shownBoxes[0].style, 0x4041u);
    for (const MessageLog::Entry& entry : log.entries())
        EXPECT_NE(entry.msg, WM_CLOSE);
    EXPECT_TRUE(session.pump());
}

// The log must exist before the box to catch WM_CLOSE, and the entry has to be marked as sent: a
// posted one would still be waiting in the queue when errorBox returns.
TEST_F(Boxes, ErrorBoxCancelClosesTheProgramThroughClose)
{
    MessageLog log(session.client());
    session.device().queueBoxAnswer(MBID_CANCEL);
    errorBox(session.client(), "  cannot open file");
    // WM_CLOSE has been handled by the time the box returns ...
    EXPECT_NE(std::find(log.entries().begin(), log.entries().end(), MessageLog::Entry{WM_CLOSE, MessageLog::sent}),
              log.entries().end());
    // ... and the program ends once the loop runs on.
    EXPECT_FALSE(session.pump());
    EXPECT_EQ(session.close(), 0);
}

}  // namespace
