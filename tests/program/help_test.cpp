// Online help: the program's start-up and teardown of its help instance,
// and its answers to bad libraries.
#include "resources/resources.h"
#include "shell/help.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// The messages of start-up, whichever window they reach; recorded from
// before the program starts, when its windows have no handles yet.
class StartupTrace {
public:
    // The hook captures this, so the object must stay where it was built. The tests declare it
    // ahead of their ProgramSession: it is listening when the session's constructor runs the
    // start-up, and it is destroyed after the session.
    explicit StartupTrace(std::vector<ULONG> messages) : messages_(std::move(messages))
    {
        pm::inspect::setMessageTrace([this](HWND, ULONG msg, MPARAM, MPARAM, pm::inspect::Delivery how) {
            // Messages that were not asked for are dropped here, so a test can compare the whole
            // of entries with an exact table.
            if (std::find(messages_.begin(), messages_.end(), msg) != messages_.end())
                entries.push_back({msg, how == pm::inspect::Delivery::Sent     ? MessageLog::sent
                                        : how == pm::inspect::Delivery::Posted ? MessageLog::posted
                                                                               : MessageLog::dispatched});
        });
    }
    // Takes the hook out before the members die; otherwise the next message would call a lambda
    // that points at a destroyed object.
    ~StartupTrace() { pm::inspect::setMessageTrace(nullptr); }
    MessageLog::Table entries;

private:
    std::vector<ULONG> messages_;
};

// Counts the log lines that hold the text anywhere; a line holding it twice still counts once.
int linesWith(const pm::HeadlessDevice& device, const std::string& text)
{
    return static_cast<int>(std::count_if(device.log().begin(), device.log().end(),
                                           [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The start of the log line, up to the box's style; it is matched as a part or a prefix, so
// anything the log adds after it does no harm.
constexpr const char* HELP_INIT_ERROR = "box Quarnix|Help Init Error|4030";
constexpr USHORT HELP_COMMANDS[] = {IDM_HELPCONTENTS, IDM_HELPINDEX, IDM_HELPGENERAL, IDM_HELPKEYS, IDM_HELPUSING};

TEST(Help, IsSetUpBeforeTheFileOfTheCommandLineIsLoaded)
{
    const std::string file = writeTestFile("startup.bin", Bytes{1, 2, 3});
    StartupTrace trace({UM_STARTUP, UM_INITHELP, UM_LOADFILE});
    ProgramSession session(optionsWithFile(file));
    // A posted message gives two entries, one when it is queued and one when it is dispatched,
    // while a sent one gives a single entry. UM_INITHELP therefore has to be finished before
    // UM_LOADFILE is even queued.
    EXPECT_EQ(trace.entries, (MessageLog::Table{{UM_STARTUP, MessageLog::posted},
                                                 {UM_STARTUP, MessageLog::dispatched},
                                                 {UM_INITHELP, MessageLog::sent},
                                                 {UM_LOADFILE, MessageLog::posted},
                                                 {UM_LOADFILE, MessageLog::dispatched}}));
    EXPECT_NE(session.state().hwndHelp, NULLHANDLE);
    EXPECT_EQ(linesWith(session.device(), "Help Init Error"), 0);
}

TEST(Help, AProgramPathWithoutExeHasNoHelpAndNoHelpInitError)
{
    SessionOptions options;
    options.programName = "quarnix";
    StartupTrace trace({UM_INITHELP});
    ProgramSession session(options);
    EXPECT_TRUE(trace.entries.empty());
    // The log names the unknown program once instead, and UM_INITHELP is never seen, so the
    // missing help is not treated as a failed set-up.
    EXPECT_EQ(linesWith(session.device(), "unknown prog"), 1);
    EXPECT_EQ(linesWith(session.device(), "Help Init Error"), 0);
    EXPECT_EQ(session.state().hwndHelp, NULLHANDLE);
}

TEST(Help, EveryUnusableLibraryIsReportedOnceAndTheProgramRunsOnWithoutHelp)
{
    const Bytes built = readFileBytes(builtHelpLibrary());
    Bytes changed = built;
    // Flips the lowest bit of the middle byte and keeps the length, so the file's size cannot give
    // the damage away.
    changed[built.size() / 2] ^= 0x01;
    Bytes random(100 * 1024 * 1024);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937_64 generator(100);
    // Fills eight bytes at a time; 100 * 1024 * 1024 divides by 8, so no tail is left at zero.
    for (std::size_t i = 0; i + 8 <= random.size(); i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(&random[i], &word, 8);
    }
    struct Case {
        const char* what;
        std::optional<Bytes> bytes;  // nothing: no library at all
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"empty", Bytes{}},
        {"cut in half", Bytes(built.begin(), built.begin() + static_cast<long>(built.size() / 2))},
        {"one bit changed", changed},
        {"another format", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
        {"100 MB of random bytes", random},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions options;
        // Without bytes no file is written at all, whereas the "empty" case writes a file of
        // length zero.
        options.helpLibrary = c.bytes ? writeTestFile("bad.HLP", *c.bytes) : "";
        ProgramSession session(options);
        EXPECT_EQ(linesWith(session.device(), HELP_INIT_ERROR), 1);
        EXPECT_EQ(session.state().hwndHelp, NULLHANDLE);
        EXPECT_FALSE(session.state().helpErrorShowing);

        // Nothing visible comes of any help request now, and the key F1 is
        // no key of the document.
        const std::size_t logged = session.device().log().size();
        // The log length was taken after the start-up box was logged, so an equal length
        // afterwards means that no command added a box or a help view.
        for (USHORT command : HELP_COMMANDS) {
            session.device().command(command);
            session.pump();
        }
        session.key(VK_F1);
        EXPECT_EQ(session.device().log().size(), logged);
        EXPECT_TRUE(session.device().helpText().empty());
        // The client still answers the query for its keys panel, although there is no help
        // instance to ask.
        EXPECT_EQ(LONGFROMMR(WinSendMsg(session.client(), HM_QUERY_KEYS_HELP, nullptr, nullptr)), IDP_KEYSHELP);

        session.type("4");  // the empty document grows by a byte: the program runs on
        // The typed digit becomes the high half of the new byte and the low half is zero: "4"
        // gives 0x40.
        EXPECT_EQ(session.document(), Bytes{0x40});
    }
}

// While the box is open its own loop handles what was posted before; a
// relayout then must not activate the frame over the box.
TEST(Help, TheFrameIsNotActivatedWhileHelpInitErrorShows)
{
    std::vector<BOOL> showing;
    // Starts as a non-null value, so that the NULLHANDLE expected below can only come from the
    // query inside the sink.
    HWND focusAfterRelayout = 1;
    SessionOptions options;
    options.helpLibrary = "";
    // The box appears during the session's constructor, so the sink has to be installed before
    // start-up, and it reads the global viewState because session does not exist yet.
    options.beforeStart = [&](pm::HeadlessDevice& device) {
        device.setLogSink([&](const std::string& line) {
            if (line.rfind(HELP_INIT_ERROR, 0) != 0)
                return;
            showing.push_back(viewState.helpErrorShowing);
            // Focus is taken away first; if the relayout activated the frame, the query after it
            // would no longer return NULLHANDLE.
            WinSetFocus(HWND_DESKTOP, NULLHANDLE);
            WinSendMsg(viewState.hwndClient, UM_RELAYOUT, nullptr, nullptr);
            focusAfterRelayout = WinQueryFocus(HWND_DESKTOP);
        });
    };
    ProgramSession session(options);
    // One element also proves that the box was logged exactly once.
    EXPECT_EQ(showing, std::vector<BOOL>{TRUE});
    EXPECT_EQ(focusAfterRelayout, NULLHANDLE);
    EXPECT_FALSE(session.state().helpErrorShowing);

    // Once the box is gone, fitting the frame activates it again.
    session.post(UM_RELAYOUT);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), session.client());
}

TEST(Help, EveryHelpCommandAndTheHelpKeyShowTheirView)
{
    ProgramSession session;
    struct Case {
        USHORT command;
        const char* shown;
    };
    const Case cases[] = {
        {IDM_HELPCONTENTS, "help contents"},
        {IDM_HELPINDEX, "help index"},
        {IDM_HELPGENERAL, "help panel 2000 General help"},
        {IDM_HELPKEYS, "help panel 1000 Keys help"},
        {IDM_HELPUSING, "help using"},
    };
    for (const Case& c : cases) {
        // Clearing before each command lets the comparison demand that the view's line is the only
        // thing logged.
        session.device().clearLog();
        session.device().command(c.command);
        session.pump();
        EXPECT_EQ(session.device().log(), std::vector<std::string>{c.shown}) << c.command;
    }
    session.device().clearLog();
    session.key(VK_F1);
    EXPECT_EQ(session.device().log(), std::vector<std::string>{"help contents"});
    EXPECT_EQ(session.device().helpText().front(), "Quarnix help");
}

TEST(Help, ALibraryWithoutAnIndexRefusesTheIndexOnly)
{
    SessionOptions options;
    options.helpLibrary = QUARNIX_SOURCE_DIR "/tests/scenarios/fixtures/help-noindex.HLP";
    ProgramSession session(options);
    session.device().command(IDM_HELPINDEX);
    session.pump();
    session.device().command(IDM_HELPCONTENTS);
    session.pump();
    // The log is not cleared after start-up, so the title line comes first. The contents view
    // after the box shows that the refusal left the help instance usable.
    EXPECT_EQ(session.device().log(),
              (std::vector<std::string>{"title Quarnix - No Name", "box Quarnix|help index error|4030 (default)",
                                        "help contents"}));
}

TEST(Help, TheEndOfTheRunClosesTheHelpWindow)
{
    ProgramSession session;
    session.device().command(IDM_HELPKEYS);
    session.pump();
    // Makes sure the help window was open before the close; without it the last check could pass
    // on a window that never showed.
    ASSERT_FALSE(session.device().helpText().empty());
    EXPECT_EQ(session.close(), 0);
    EXPECT_TRUE(session.device().helpText().empty());
}

}  // namespace
