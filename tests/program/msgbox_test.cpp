// Information boxes, error boxes and the report of a failed call, as the
// program hands them to the window system.
#include "shell/msgbox.h"
#include "tests/support/program_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using ShownBox = pm::HeadlessDevice::Shown<pm::MessageBoxRequest>;

class Boxes : public ::testing::Test {
protected:
    const std::vector<ShownBox>& shown() { return session.device().requests().boxes; }

    // A box of the program's, shown above every window and owned by the
    // client, with the text and style expected.
    void expectBox(const ShownBox& box, const std::string& text, ULONG style)
    {
        EXPECT_EQ(box.request.text, text);
        EXPECT_EQ(box.request.title, "Quarnix");
        EXPECT_EQ(box.request.style, style);
        EXPECT_EQ(box.request.parent, HWND_DESKTOP);
        EXPECT_EQ(box.request.owner, session.client());
    }

    // Error information blocks the program still held as each box showed.
    std::vector<int> heldAtBoxes;
    ProgramSession session{withBoxWatch(heldAtBoxes)};

private:
    static SessionOptions withBoxWatch(std::vector<int>& held)
    {
        SessionOptions options;
        options.onLog = [&held](const std::string& line) {
            if (line.starts_with("box "))
                held.push_back(pm::inspect::errorInformationHeld());
        };
        return options;
    }
};

// The error information block is given back before the box shows, so a
// Cancel that ends the program leaves none behind.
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
        session.device().clearLog();
        heldAtBoxes.clear();
        pm::inspect::setErrorInformation(0x1001, c.messages);
        reportApiError(session.state().hab, session.client(), "qwpos");
        ASSERT_EQ(shown().size(), 1u);
        expectBox(shown()[0], c.report, 0x4041);
        EXPECT_EQ(heldAtBoxes, std::vector<int>{0});
        EXPECT_EQ(pm::inspect::errorInformationHeld(), 0);
    }
}

TEST_F(Boxes, ReportWithoutErrorInformationShowsNothing)
{
    // What the start may have left is taken first: then nothing failed.
    if (ERRINFO* earlier = WinGetErrorInfo(session.state().hab))
        WinFreeErrorInfo(earlier);
    reportApiError(session.state().hab, session.client(), "qwpos");
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(session.running());
}

TEST_F(Boxes, OverlongReportIsCutToItsBuffers)
{
    const std::string longMessage(150, 'm');
    const std::vector<std::string> messages{longMessage, longMessage, longMessage};
    pm::inspect::setErrorInformation(0xFFFFFFFF, messages);
    const std::string longName(400, 'n');
    reportApiError(session.state().hab, session.client(), longName.c_str());
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].request.text.size(), 299u);
    EXPECT_EQ(shown()[0].request.text.substr(0, 10), "     nnnnn");

    // The joined messages alone are cut to 199 characters.
    session.device().clearLog();
    pm::inspect::setErrorInformation(0xFFFFFFFF, messages);
    reportApiError(session.state().hab, session.client(), "calc");
    ASSERT_EQ(shown().size(), 1u);
    const std::string& text = shown()[0].request.text;
    EXPECT_EQ(text.substr(text.rfind('\n')), "\n     " + std::string(199, 'm') + "   ");
}

TEST_F(Boxes, InfoBoxFormatsItsTextLikePrintf)
{
    const std::string longPath(500, 'p');
    struct Case {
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
        session.device().clearLog();
        c.show(session.client());
        ASSERT_EQ(shown().size(), 1u);
        expectBox(shown()[0], c.text, 0x4030);
    }
}

TEST_F(Boxes, ErrorBoxOkOnlyClosesTheBox)
{
    MessageLog log(session.client());
    session.device().queueBoxAnswer(MBID_OK);
    errorBox(session.client(), "  cannot open file");
    ASSERT_EQ(shown().size(), 1u);
    expectBox(shown()[0], "  cannot open file", 0x4041);
    EXPECT_EQ(shown()[0].answer.id, MBID_OK);
    for (const MessageLog::Entry& entry : log.entries())
        EXPECT_NE(entry.msg, WM_CLOSE);
    EXPECT_TRUE(session.pump());
}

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
