// Font selection on the running program: the check of every new font, the
// forced dialog when there is no font to go back to, and the font text of a
// dialog choice.
//
// Index: a dialog choice and Cancel; a refused font and the font given back
// (the previous one, the default); texts too long to keep; what an accepted
// font relays out, repaints and remeasures; the forced dialog after a
// refused stored font, and its fallback when it keeps failing; the logical
// font's code page.
#include "resources/resources.h"
#include "shell/font.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

std::string clientFontText(HWND client)
{
    CHAR text[100] = "";
    WinQueryPresParam(client, PP_FONTNAMESIZE, PP_FONTNAMESIZE, nullptr, sizeof text, text, 0);
    return text;
}

// A settings file holding only the font `font`.
std::string settingsWithFont(const char* font)
{
    return profileBytes(
        [font](HINI profile) { EXPECT_TRUE(PrfWriteProfileString(profile, "Quarnix", "FONT", font)); });
}

// Where `line` first appears in the log, or -1.
long logIndex(const pm::HeadlessDevice& device, const std::string& line, long from = 0)
{
    const auto& log = device.log();
    auto found = std::find(log.begin() + from, log.end(), line);
    return found == log.end() ? -1 : found - log.begin();
}

const std::string SORRY = "box Quarnix|  sorry, cannot use that Font|4030 (default)";

using FontAnswer = pm::HeadlessDevice::FontAnswer;

// The dialog may name any face, and its record holds sizes between whole
// points: the text takes the whole points.
TEST(Fonts, DialogChoiceBecomesTheFontText)
{
    struct Case {
        pm::FontChoice choice;
        const char* text;
    };
    const Case cases[] = {
        {{"Courier", 10, FATTR_SEL_BOLD | FATTR_SEL_ITALIC, 0x8000}, "10.Courier.Italic.Bold"},
        {{"Terminus", 12, FATTR_SEL_OUTLINE | FATTR_SEL_STRIKEOUT | FATTR_SEL_UNDERSCORE},
         "12.Terminus.Underscore.Strikeout.Outline"},
        {{"Fixed", 9, 0, 0xFFFF}, "9.Fixed"},
    };
    ProgramSession session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        session.device().queueFontAnswer(FontAnswer::Ok, c.choice);
        EXPECT_TRUE(chooseFont(session.client(), &session.state().fontMetrics));
        EXPECT_EQ(clientFontText(session.client()), c.text);
        session.pump();
    }
}

TEST(Fonts, DialogStartsFromTheCurrentFontAndCancelChangesNothing)
{
    ProgramSession session;
    session.device().dropFont("10.System Monospaced.Underscore");
    session.pump();
    ASSERT_STREQ(session.state().fontNameSize, "10.System Monospaced.Underscore");
    session.device().clearLog();

    session.device().queueFontAnswer(FontAnswer::Cancel);
    session.device().command(IDM_FONT);
    session.pump();

    // Fixed-pitch faces only, the current font with the style its text
    // alone carries, and the preview of a few bytes as the window shows them.
    const auto& dialogs = session.device().requests().fontDialogs;
    ASSERT_EQ(dialogs.size(), 1u);
    const pm::FontDialogRequest& asked = dialogs[0].request;
    EXPECT_EQ(asked.owner, session.client());
    EXPECT_TRUE(asked.fixedWidthOnly);
    EXPECT_EQ(asked.previewText, "01 23 AB F0 7D");
    EXPECT_EQ(asked.initial.faceName, "System Monospaced");
    EXPECT_EQ(asked.initial.pointSize, 10);
    EXPECT_EQ(asked.initial.selection, FATTR_SEL_UNDERSCORE);
    EXPECT_EQ(dialogs[0].answer.id, static_cast<ULONG>(DID_CANCEL));

    EXPECT_EQ(session.device().log(), (std::vector<std::string>{"fontdlg cancel"}));
    EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced.Underscore");
}

TEST(Fonts, RefusedFontOnTheRunningWindowGivesThePreviousOneBack)
{
    for (const char* font : {"12.DejaVu Sans", "12.DejaVu Sans Mono"}) {  // proportional; outline
        SCOPED_TRACE(font);
        ProgramSession session;
        MessageLog log(session.client());
        session.device().dropFont(font);
        session.pump();

        EXPECT_GE(logIndex(session.device(), SORRY), 0);
        for (const std::string& line : session.device().log())
            EXPECT_NE(line.rfind("fontdlg", 0), 0u) << line;
        EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
        EXPECT_EQ(clientFontText(session.client()), "10.System Monospaced");
        EXPECT_EQ(session.state().charWidth, 8);
        // The previous font comes back after the cursor and the layout.
        MessageLog::Table posts = log.posts();
        posts.resize(std::min<size_t>(posts.size(), 3));
        EXPECT_EQ(posts, (MessageLog::Table{{UM_APPLYFONT, MessageLog::posted},
                                            {UM_MAKECURSOR, MessageLog::posted},
                                            {UM_RELAYOUT, MessageLog::posted}}));
    }
}

// Bold and italic of the default face give a text of 32 characters; the
// whole text is the font, in the view state and in the settings file, and a
// refused font later puts that very font back.
TEST(Fonts, LongestTextsOfTheDialogAreKeptWhole)
{
    const pm::FontChoice choices[] = {
        {"System Monospaced", 10, FATTR_SEL_ITALIC | FATTR_SEL_BOLD},
        {"System Monospaced", 10, FATTR_SEL_ITALIC | FATTR_SEL_UNDERSCORE | FATTR_SEL_STRIKEOUT | FATTR_SEL_BOLD},
    };
    for (const pm::FontChoice& choice : choices) {
        ProgramSession session;
        session.device().queueFontAnswer(FontAnswer::Ok, choice);
        ASSERT_TRUE(chooseFont(session.client(), &session.state().fontMetrics));
        session.pump();
        const std::string chosen = clientFontText(session.client());
        SCOPED_TRACE(chosen);
        EXPECT_EQ(session.state().fontNameSize, chosen);

        session.device().clearLog();
        session.device().dropFont("12.DejaVu Sans");
        session.pump();
        const auto& log = session.device().log();
        EXPECT_EQ(std::count(log.begin(), log.end(), SORRY), 1);
        EXPECT_FALSE(session.boxLoop());
        EXPECT_EQ(clientFontText(session.client()), chosen);
        EXPECT_EQ(session.state().fontNameSize, chosen);

        session.close();
        EXPECT_EQ(storedSetting(session.state().hab, session.path("quarnix.INI"), "FONT"), chosen + '\0');
    }
}

// A text set from outside can be longer than any the dialog makes; kept, it
// would have to be cut into another font, so it is refused like a font that
// cannot be used.
TEST(Fonts, FontTextTooLongToKeepIsRefused)
{
    ProgramSession session;
    std::string text = "10.System Monospaced";
    while (text.size() < 120)
        text += ".Bold";
    session.device().dropFont(text);
    session.pump();
    const auto& log = session.device().log();
    EXPECT_EQ(std::count(log.begin(), log.end(), SORRY), 1);
    EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
    EXPECT_EQ(clientFontText(session.client()), "10.System Monospaced");
}

// The font put back after a refusal can be refused itself (here a text that
// names no usable face, as a cut text did). It gives way to the default font
// instead of being put back again and again.
TEST(Fonts, RefusedPreviousFontGivesWayToTheDefault)
{
    ProgramSession session;
    std::snprintf(session.state().fontNameSize, sizeof session.state().fontNameSize, "%s",
                  "10.System Monospaced.Italic.Bol");
    session.device().dropFont("12.DejaVu Sans");
    session.pump();
    const auto& log = session.device().log();
    EXPECT_FALSE(session.boxLoop());
    EXPECT_EQ(std::count(log.begin(), log.end(), SORRY), 2);
    for (const std::string& line : log)
        EXPECT_NE(line.rfind("fontdlg", 0), 0u) << line;
    EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
    EXPECT_EQ(clientFontText(session.client()), "10.System Monospaced");
    EXPECT_TRUE(session.running());
}

TEST(Fonts, AcceptedFontRelaysOutAndRepaints)
{
    ProgramSession session;
    MessageLog log(session.client());
    session.device().dropFont("12.Terminus");
    session.pump();
    EXPECT_STREQ(session.state().fontNameSize, "12.Terminus");
    EXPECT_EQ(session.state().charWidth, 10);
    ASSERT_FALSE(log.posts().empty());
    EXPECT_EQ(log.posts().front(), (MessageLog::Entry{UM_RELAYOUT, MessageLog::posted}));
    EXPECT_NE(std::find(log.entries().begin(), log.entries().end(),
                        MessageLog::Entry{WM_PAINT, MessageLog::dispatched}),
              log.entries().end());
    EXPECT_EQ(session.screen().size(), static_cast<size_t>(session.state().linesPerPage));
}

// After a font change the client is measured in the new cells: as many
// bytes per line and lines as fit, the cursor on the new grid. A maximised
// frame is fitted to them and stays maximised; a frame the screen holds at
// its size (here a 200 x 208 screen, narrower than the shortest line in
// either font) keeps it, so no WM_SIZE comes, and is measured all the same.
TEST(Fonts, NewFontRemeasuresTheClient)
{
    struct Case {
        const char* name;
        LONG screenWidth;
        LONG screenHeight;
        bool maximised;
    };
    for (const Case& c : {Case{"maximised", 1024, 768, true}, Case{"held by the screen", 200, 208, false}}) {
        SCOPED_TRACE(c.name);
        SessionOptions options;
        options.screenWidth = c.screenWidth;
        options.screenHeight = c.screenHeight;
        ProgramSession session(options);
        if (c.maximised)
            WinSetWindowPos(session.frame(), HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE);
        else
            session.device().sizeClientTo(196, 164);
        session.pump();
        const ViewState& vs = session.state();
        ASSERT_EQ(vs.charWidth, 8);
        const LONG width = vs.clientWidth;
        const LONG height = vs.clientHeight;
        session.device().dropFont("12.Terminus");
        session.pump();
        ASSERT_EQ(vs.charWidth, 10);
        ASSERT_EQ(vs.charHeight, 20);
        if (c.maximised) {
            SWP swp{};
            WinQueryWindowPos(session.frame(), &swp);
            EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
            EXPECT_LE(vs.clientWidth, width);
            EXPECT_LE(34 * vs.groupCount + vs.addressDigits + 3, static_cast<ULONG>(vs.columnsPerLine));
        } else {
            EXPECT_EQ(vs.clientWidth, width);
            EXPECT_EQ(vs.clientHeight, height);
        }
        EXPECT_EQ(vs.columnsPerLine, vs.clientWidth / 10);
        EXPECT_EQ(vs.linesPerPage, (vs.clientHeight - vs.descender) / 20);
        EXPECT_EQ(vs.cursorX % 10, 0);
        EXPECT_EQ((vs.clientHeight - vs.descender - vs.cursorY) % 20, 0);
        EXPECT_EQ(pm::inspect::cursor(session.client()).cx, 10);
    }
}

TEST(Fonts, StoredFontThatIsRefusedForcesTheDialogUntilOneIsAccepted)
{
    for (const char* font : {"10.NoSuchFace", "12.DejaVu Sans", "12.DejaVu Sans Mono"}) {
        SCOPED_TRACE(font);
        SessionOptions options;
        options.iniText = settingsWithFont(font);
        // Cancel opens the dialog again at once; then a fixed bitmap font.
        options.beforeStart = [](pm::HeadlessDevice& device) {
            device.queueFontAnswer(FontAnswer::Cancel);
            device.queueFontAnswer(FontAnswer::Ok, {"Terminus", 12, 0});
        };
        ProgramSession session(options);
        const long sorry = logIndex(session.device(), SORRY);
        const long cancelled = logIndex(session.device(), "fontdlg cancel");
        const long chosen = logIndex(session.device(), "fontdlg 12.Terminus");
        EXPECT_GE(sorry, 0);
        EXPECT_GT(cancelled, sorry);
        EXPECT_GT(chosen, cancelled);
        EXPECT_EQ(logIndex(session.device(), SORRY, sorry + 1), -1);
        EXPECT_STREQ(session.state().fontNameSize, "12.Terminus");
        EXPECT_EQ(session.state().charWidth, 10);
        EXPECT_EQ(session.state().clientWidth, 72 * 10);
    }
}

TEST(Fonts, ForcedDialogThatKeepsFailingFallsBackToTheDefaultFont)
{
    SessionOptions options;
    options.iniText = settingsWithFont("12.DejaVu Sans");
    options.beforeStart = [](pm::HeadlessDevice& device) {
        for (int i = 0; i < 3; ++i)
            device.queueFontAnswer(FontAnswer::Fail);
    };
    ProgramSession session(options);
    const auto& log = session.device().log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "fontdlg fail"), 3);
    // Each failure is reported; OK (the default) goes on with the dialog.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("     winfontdlg    ") != std::string::npos; }),
              3);
    EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
    EXPECT_EQ(session.state().charWidth, 8);
    EXPECT_TRUE(session.running());
}

TEST(Fonts, LogicalFontNeedsAKnownCodePage)
{
    ProgramSession session;
    HPS hps = WinGetPS(session.client());
    EXPECT_TRUE(setLogicalFont(session.client(), hps, 437, &session.state().fontMetrics, 10));
    EXPECT_FALSE(setLogicalFont(session.client(), hps, 1252, &session.state().fontMetrics, 10));
    WinReleasePS(hps);
}

}  // namespace
