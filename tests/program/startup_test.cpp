// Start-up, window creation and closing of the real program on the headless
// device.
#include "resources/resources.h"
#include "tests/support/program_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

// Records the flags of UM_STARTUP, which is posted before a session can
// name its client window.
struct StartupFlags {
    ULONG flags = 0xFFFFFFFF;
    StartupFlags()
    {
        pm::inspect::setMessageTrace([this](HWND, ULONG msg, MPARAM mp1, MPARAM, pm::inspect::Delivery how) {
            if (msg == UM_STARTUP && how == pm::inspect::Delivery::Dispatched)
                flags = LONGFROMMP(mp1);
        });
    }
    ~StartupFlags() { pm::inspect::setMessageTrace(nullptr); }
};

bool logHas(const pm::HeadlessDevice& device, const std::string& line)
{
    for (const std::string& entry : device.log())
        if (entry == line)
            return true;
    return false;
}

TEST(Startup, WithoutSettingsTheWindowHasItsDefaults)
{
    ProgramSession session;
    const ViewState& vs = session.state();
    ASSERT_TRUE(session.running());

    CHAR title[64] = "";
    WinQueryWindowText(session.frame(), sizeof title, title);
    EXPECT_STREQ(title, "Quarnix - No Name");
    EXPECT_EQ(vs.docLength, 0u);
    EXPECT_EQ(vs.docBuffer, nullptr);
    EXPECT_FALSE(vs.modified);
    EXPECT_EQ(vs.bytesPerLine, 16u);
    EXPECT_STREQ(vs.addressFormat, "%01X");
    EXPECT_EQ(std::vector<ULONG>(vs.columnTable, vs.columnTable + 4), (std::vector<ULONG>{4, 30, 53, 55}));

    EXPECT_STREQ(vs.fontNameSize, "10.System Monospaced");
    EXPECT_EQ(vs.charWidth, 8);
    EXPECT_EQ(vs.charHeight, 16);
    EXPECT_EQ(vs.descender, 4);

    // 72 cells wide, 25 lines and the descender high (the shell proposes
    // more), with the frame's decoration around it: the scroll bar on the
    // right, the status line below.
    const pm::FrameDecoration decoration = session.device().decoration();
    ASSERT_GE(session.device().proposedFramePos().cy, 25 * 16 + 4);
    EXPECT_EQ(vs.clientWidth, 72 * 8);
    EXPECT_EQ(vs.clientHeight, 25 * 16 + 4);
    SWP frame{};
    ASSERT_TRUE(WinQueryWindowPos(session.frame(), &frame));
    EXPECT_EQ(frame.cx, 72 * 8 + 2 * decoration.border + decoration.vertScroll);
    EXPECT_EQ(frame.cy, 25 * 16 + 4 + 2 * decoration.border + decoration.titleBar + decoration.menu +
                            decoration.statusLine);
    EXPECT_TRUE(frame.fl & SWP_SHOW);
}

TEST(Startup, ProgramPathGivesSettingsAndHelpPathsOrUnknownProg)
{
    const std::string longName = std::string(CCHMAXPATH, 'a') + ".exe";
    struct Case {
        std::string program;
        bool withFile;
        ULONG flags;
        const char* ini;  // expected iniPath below the session's directory; null: none
    };
    const Case cases[] = {
        {"quarnix.exe", false, 1, "quarnix.INI"},
        {"Quarnix.ExE", true, 3, "Quarnix.INI"},
        {"quarnix", false, 0, nullptr},
        {"quarnix", true, 2, nullptr},
        {"quarnix.exe.bak", false, 0, nullptr},
        {longName, false, 0, nullptr},  // too long for the path buffers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 20) + (c.withFile ? " with a file" : ""));
        StartupFlags startup;
        SessionOptions options;
        options.programName = c.program;
        if (c.withFile)
            options.args = {"/nonexistent/file.bin"};
        ProgramSession session(options);
        EXPECT_EQ(startup.flags, c.flags);
        EXPECT_EQ(logHas(session.device(), "box Quarnix|unknown prog|4030 (default)"), c.ini == nullptr);
        if (c.ini) {
            std::string stem = session.path(c.ini).substr(0, session.path(c.ini).size() - 4);
            EXPECT_EQ(session.state().iniPath, stem + ".INI");
            EXPECT_EQ(session.state().helpPath, stem + ".HLP");
        } else {
            EXPECT_STREQ(session.state().iniPath, "");
            EXPECT_STREQ(session.state().helpPath, "");
        }
        // The main window follows in every case.
        EXPECT_EQ(session.state().clientWidth, 72 * 8);
    }
}

// The settings file is kept beside the program only where it was built
// (beside the build's CMakeCache.txt) and in a portable copy (a settings
// file stands there already); an installed program keeps it in the user's
// settings folder under its own name, even where it could write beside
// itself (root, or a prefix of the user's own). A relative HOME names no
// folder: without XDG_CONFIG_HOME the settings are then not kept at all.
// The help library stays beside the program.
TEST(Startup, SettingsAreBesideTheProgramOnlyInItsBuildTreeOrAPortableCopy)
{
    namespace fs = std::filesystem;
    const std::string home = (fs::temp_directory_path() / ("quarnix-home-" + std::to_string(getpid()))).string();
    fs::create_directory(home);
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    enum class Folder { Portable, BuildTree, Installed };
    struct Case {
        const char* what;
        const char* program;
        Folder folder;
        std::optional<std::string> configHome;  // XDG_CONFIG_HOME; nothing: not set
        std::string homeVariable;               // HOME
        std::optional<std::string> ini;         // the settings file; empty: beside the program; nothing: none
    };
    const Case cases[] = {
        {"a portable copy", "quarnix.exe", Folder::Portable, home + "/xdg", home, ""},
        {"the build tree", "build/quarnix.exe", Folder::BuildTree, home + "/xdg", home, ""},
        {"installed where it may write", "quarnix.exe", Folder::Installed, home + "/xdg", home,
         home + "/xdg/quarnix/quarnix.INI"},
        {"installed, without XDG_CONFIG_HOME", "absent/Other.EXE", Folder::Installed, std::nullopt, home,
         home + "/.config/quarnix/Other.INI"},
        {"installed, a relative XDG_CONFIG_HOME", "absent/quarnix.exe", Folder::Installed, "relative/ignored", home,
         home + "/.config/quarnix/quarnix.INI"},
        {"installed, a relative HOME", "absent/quarnix.exe", Folder::Installed, std::nullopt, "relative/home",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.configHome)
            setenv("XDG_CONFIG_HOME", c.configHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.homeVariable.c_str(), 1);
        SessionOptions options;
        options.programName = c.program;
        options.portable = c.folder == Folder::Portable;
        if (c.folder == Folder::BuildTree)
            options.makeSettings = [](const std::string& ini) {
                const fs::path folder = fs::path(ini).parent_path();
                fs::create_directories(folder);
                std::ofstream(folder / "CMakeCache.txt") << "# the build's\n";
            };
        ProgramSession session(options);
        const std::string program = session.path(c.program);
        const std::string stem = program.substr(0, program.size() - 4);
        if (c.ini) {
            EXPECT_EQ(session.state().iniPath, c.ini->empty() ? stem + ".INI" : *c.ini);
        } else {
            EXPECT_STREQ(session.state().iniPath, "");
        }
        EXPECT_EQ(session.state().helpPath, stem + ".HLP");
        session.device().closeFrame();
        session.pump();
        if (c.ini) {
            EXPECT_TRUE(fs::is_regular_file(session.state().iniPath));
        }
        EXPECT_FALSE(fs::exists("relative")) << "a folder was made where the program was started";
    }
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(home);
}

TEST(Startup, OnlyTheFirstArgumentIsLoaded)
{
    const std::string dir = (std::filesystem::temp_directory_path() / ("quarnix-args-" + std::to_string(getpid()))).string();
    std::filesystem::create_directory(dir);
    const std::string first = dir + "/first.bin";
    const std::string second = dir + "/second.bin";
    std::ofstream(first, std::ios::binary) << "ABC";
    std::ofstream(second, std::ios::binary) << "0123456789";

    SessionOptions options;
    options.args = {first, second};
    ProgramSession session(options);
    EXPECT_EQ(session.document(), (std::vector<BYTE>{'A', 'B', 'C'}));
    EXPECT_STREQ(session.state().fileName, first.c_str());
    EXPECT_TRUE(logHas(session.device(), "title Quarnix - " + first));
    std::filesystem::remove_all(dir);
}

TEST(Startup, CloseEndsTheProgramAndDestroysTheWindow)
{
    ProgramSession session;
    MessageLog log(session.client());
    EXPECT_EQ(session.close(), 0);
    EXPECT_FALSE(session.running());
    EXPECT_EQ(log.entries().back(), (MessageLog::Entry{WM_DESTROY, MessageLog::sent}));
}

TEST(Startup, CloseOfAModifiedDocumentAsksAndNoKeepsItRunning)
{
    ProgramSession session;
    session.state().modified = TRUE;
    session.device().queueBoxAnswer(MBID_NO);
    EXPECT_EQ(session.close(), -1);
    EXPECT_TRUE(session.running());
    EXPECT_TRUE(logHas(session.device(), "box Quarnix|   Discard changes?|4114"));

    session.device().queueBoxAnswer(MBID_YES);
    EXPECT_EQ(session.close(), 0);
    EXPECT_FALSE(session.running());
}

TEST(Startup, ExitCommandPostsCloseAndTheQuestionComesThere)
{
    ProgramSession session;
    session.state().modified = TRUE;
    MessageLog log(session.client());
    session.device().queueBoxAnswer(MBID_NO);
    session.device().command(IDM_EXIT);
    session.pump();
    EXPECT_TRUE(session.running());
    EXPECT_EQ(log.posts(), (MessageLog::Table{{WM_CLOSE, MessageLog::posted}}));
}

}  // namespace
