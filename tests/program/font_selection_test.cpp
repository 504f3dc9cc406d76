// Font selection on the running program: the check of every new font, the
// forced dialog when there is no font to go back to, and the font text of a
// dialog choice.
//
// Index: a dialog choice and Cancel; a refused font and the font given back
// (the previous one, the default); texts too long to keep; what an accepted
// font relays out, repaints and remeasures; a stored font that is not
// there, and the dialog forced by one that is there but refused, which
// Cancel ends; the logical font's code page.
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
    // Only faces the window can draw in: fixed-pitch bitmap fonts.
    EXPECT_TRUE(asked.fixedWidthOnly);
    EXPECT_TRUE(asked.bitmapOnly);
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
    for (const Case& c : {Case{"maximised", 1024, 768, true}, Case{"held by the screen", 216, 228, false}}) {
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

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Lines of the log that are font dialogs.
long fontDialogs(const pm::HeadlessDevice& device)
{
    const auto& log = device.log();
    return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("fontdlg", 0) == 0; });
}

// A stored font this machine cannot give (a settings file from another
// machine, a face uninstalled since, a text too long to be a font of ours)
// gives way to the default font with one box that names it, and no dialog:
// nothing the user could choose would bring that font back.
TEST(Fonts, StoredFontThatIsNotThereGivesWayToTheDefault)
{
    const std::string fonts[] = {
        "10.NoSuchFace",
        "10.T\xC3\xABrminus",                               // UTF-8
        "10.T\x89rminus",                                    // code page 850
        "10.System Monospaced.Italic.Bol",                   // a text cut short elsewhere
        "10." + std::string(40, 'F'),                        // longer than any face name
        "10.System Monospaced" + repeated(".Bold", 12),      // longer than a font text of ours
        "10.Terminus" + repeated(".Bold", 37),               // as long as the settings' read takes
    };
    for (const std::string& font : fonts) {
        SCOPED_TRACE(font);
        SessionOptions options;
        options.iniText = settingsWithFont(font.c_str());
        ProgramSession session(options);
        EXPECT_FALSE(session.boxLoop());
        EXPECT_EQ(fontDialogs(session.device()), 0);
        // The box names the font as far as the client's text is read back.
        const std::string said =
            "  Font not available, taking 10.System Monospaced:\n  " + font.substr(0, FONT_TEXT_SIZE);
        std::vector<std::string> boxes;
        for (const auto& box : session.device().requests().boxes)
            boxes.push_back(box.request.text);
        EXPECT_EQ(boxes, std::vector<std::string>{said});
        EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
        EXPECT_EQ(session.state().charWidth, 8);
        EXPECT_TRUE(session.running());
        session.close();
        EXPECT_EQ(storedSetting(session.state().hab, session.path("quarnix.INI"), "FONT"),
                  std::string("10.System Monospaced") + '\0');
    }
}

// A stored font that is there but cannot be used (proportional, outline)
// makes the user choose, as before; Cancel, or a dialog that cannot be
// shown, ends the choice with the default font instead of asking again.
TEST(Fonts, StoredFontThatIsRefusedForcesTheDialogOnceAndCancelGivesTheDefault)
{
    using Answer = std::pair<FontAnswer, const char*>;
    for (const Answer& answer : {Answer{FontAnswer::Cancel, "fontdlg cancel"}, Answer{FontAnswer::Fail, "fontdlg fail"}}) {
        for (const char* font : {"12.DejaVu Sans", "12.DejaVu Sans Mono"}) {
            SCOPED_TRACE(std::string(font) + ", " + answer.second);
            SessionOptions options;
            options.iniText = settingsWithFont(font);
            // Had Cancel asked again, Terminus would be chosen next.
            options.beforeStart = [&answer](pm::HeadlessDevice& device) {
                device.queueFontAnswer(answer.first);
                device.queueFontAnswer(FontAnswer::Ok, {"Terminus", 12, 0});
            };
            ProgramSession session(options);
            const auto& log = session.device().log();
            const long sorry = logIndex(session.device(), SORRY);
            EXPECT_GE(sorry, 0);
            EXPECT_GT(logIndex(session.device(), answer.second), sorry);
            EXPECT_EQ(fontDialogs(session.device()), 1);
            EXPECT_EQ(std::count(log.begin(), log.end(), SORRY), 1);
            // A dialog that cannot be shown is reported, once.
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.find("     winfontdlg    ") != std::string::npos; }),
                      answer.first == FontAnswer::Fail ? 1 : 0);
            EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
            EXPECT_EQ(session.state().charWidth, 8);
            EXPECT_TRUE(session.running());
        }
    }
}

TEST(Fonts, ForcedDialogTakesTheFontChosenThere)
{
    SessionOptions options;
    options.iniText = settingsWithFont("12.DejaVu Sans");
    options.beforeStart = [](pm::HeadlessDevice& device) { device.queueFontAnswer(FontAnswer::Ok, {"Terminus", 12, 0}); };
    ProgramSession session(options);
    const long sorry = logIndex(session.device(), SORRY);
    EXPECT_GE(sorry, 0);
    EXPECT_GT(logIndex(session.device(), "fontdlg 12.Terminus"), sorry);
    EXPECT_STREQ(session.state().fontNameSize, "12.Terminus");
    EXPECT_EQ(session.state().charWidth, 10);
    EXPECT_EQ(session.state().clientWidth, 72 * 10);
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
