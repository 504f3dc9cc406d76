// The settings file: stored on WM_SAVEAPPLICATION, restored at the next
// start, and every bad file read as missing entries.
#include "shell/settings.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SWP framePos(ProgramSession& session)
{
    SWP swp{};
    WinQueryWindowPos(session.frame(), &swp);
    return swp;
}

SWP storedPos(ULONG fl, LONG x, LONG y, LONG cx, LONG cy)
{
    SWP swp{};
    swp.fl = fl;
    swp.x = x;
    swp.y = y;
    swp.cx = cx;
    swp.cy = cy;
    return swp;
}

constexpr ULONG SHOWN = SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE;

std::string recordOf(const SWP& swp)
{
    return std::string(reinterpret_cast<const char*>(&swp), sizeof swp);
}

// Where a session without any settings puts its frame.
SWP defaultPos()
{
    ProgramSession session;
    return framePos(session);
}

void expectDefaults(ProgramSession& session, const SWP& defaults)
{
    SWP pos = framePos(session);
    EXPECT_EQ(pos.x, defaults.x);
    EXPECT_EQ(pos.y, defaults.y);
    EXPECT_EQ(pos.cx, defaults.cx);
    EXPECT_EQ(pos.cy, defaults.cy);
    EXPECT_STREQ(session.state().fontNameSize, "10.System Monospaced");
    EXPECT_EQ(session.state().charWidth, 8);
}

TEST(Settings, SaveApplicationStoresPositionAndFontAndTheNextStartRestoresThem)
{
    ProgramSession first;
    first.device().moveFrameTo(100, 60);
    first.device().dropFont("12.Terminus");
    first.pump();
    ASSERT_STREQ(first.state().fontNameSize, "12.Terminus");
    const SWP saved = framePos(first);
    ASSERT_EQ(first.close(), 0);
    const std::string ini = readFileText(first.path("quarnix.INI"));

    SessionOptions options;
    options.iniText = ini;
    ProgramSession second(options);
    EXPECT_EQ(storedSetting(second.state().hab, second.state().iniPath, "WINPOS"), recordOf(saved));
    EXPECT_EQ(storedSetting(second.state().hab, second.state().iniPath, "FONT"), std::string("12.Terminus", 12));

    EXPECT_STREQ(second.state().fontNameSize, "12.Terminus");
    const SWP restored = framePos(second);
    EXPECT_EQ(restored.x, 100);
    EXPECT_EQ(restored.y, 60);
    EXPECT_EQ(restored.cx, saved.cx);
    EXPECT_EQ(restored.cy, saved.cy);
    EXPECT_TRUE(restored.fl & SWP_SHOW);
}

TEST(Settings, AMinimisedFrameIsStoredButNeverRestored)
{
    const SWP defaults = defaultPos();
    ProgramSession first;
    first.device().moveFrameTo(100, 60);
    first.device().minimize();
    first.pump();
    ASSERT_EQ(first.close(), 0);

    SessionOptions options;
    options.iniText = readFileText(first.path("quarnix.INI"));
    ProgramSession second(options);
    const std::optional<std::string> record = storedSetting(second.state().hab, second.state().iniPath, "WINPOS");
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), sizeof(SWP));
    SWP stored{};
    std::memcpy(&stored, record->data(), sizeof stored);
    EXPECT_TRUE(stored.fl & SWP_MINIMIZE);
    expectDefaults(second, defaults);
}

TEST(Settings, StoredPositionIsKeptOnTheScreen)
{
    // The restored frame is then snapped to whole cells, which keeps its
    // lower-left corner: the corner shows the clamp.
    struct Case {
        SWP stored;
        LONG x, y;
        ULONG state;
    };
    // Screen 1024 x 768, sizing border 4.
    const Case cases[] = {
        {storedPos(SHOWN, 5000, 100, 500, 300), 523, 100, 0},
        {storedPos(SHOWN, -20, -20, 500, 300), 3, 0, 0},
        // The position is computed from the stored width, before the cut.
        {storedPos(SHOWN, 200, 100, 2000, 300), 3, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.x);
        SessionOptions options;
        options.iniText = profileBytes(
            [&](HINI profile) { PrfWriteProfileData(profile, "Quarnix", "WINPOS", &c.stored, sizeof c.stored); });
        ProgramSession session(options);
        SWP pos = framePos(session);
        EXPECT_EQ(pos.x, c.x);
        EXPECT_EQ(pos.y, c.y);
        EXPECT_EQ(pos.fl & (SWP_MAXIMIZE | SWP_MINIMIZE), 0u);
    }
}

// Restored by the user afterwards, the frame comes back where the record
// put it, at a size that shows the document: whole cells, the 21 lines the
// stored rectangle holds.
TEST(Settings, MaximisedPositionIsRestoredMaximised)
{
    const SWP maximised = storedPos(SHOWN | SWP_MAXIMIZE, 10, 10, 600, 400);
    SessionOptions options;
    options.iniText = profileBytes(
        [&](HINI profile) { PrfWriteProfileData(profile, "Quarnix", "WINPOS", &maximised, sizeof maximised); });
    ProgramSession session(options);
    EXPECT_TRUE(framePos(session).fl & SWP_MAXIMIZE);

    session.device().restore();
    session.pump();
    const SWP restored = framePos(session);
    const ViewState& vs = session.state();
    EXPECT_EQ(restored.fl & SWP_MAXIMIZE, 0u);
    EXPECT_EQ(std::vector<LONG>({restored.x, restored.y}), std::vector<LONG>({10, 10}));
    const pm::FrameDecoration decoration = session.device().decoration();
    const LONG clientHeight =
        400 - 2 * decoration.border - decoration.titleBar - decoration.menu - decoration.statusLine;
    EXPECT_EQ(vs.linesPerPage, (clientHeight - 4) / 16);
    EXPECT_EQ(vs.clientHeight, vs.linesPerPage * 16 + 4);
    EXPECT_EQ(vs.clientWidth, vs.columnsPerLine * 8);
    EXPECT_GE(vs.bytesPerLine, 16u);
    EXPECT_EQ(session.screen().size(), static_cast<std::size_t>(vs.linesPerPage));
}

TEST(Settings, BadSettingsFilesStartWithTheDefaults)
{
    const SWP defaults = defaultPos();
    const SWP good = storedPos(SHOWN, 100, 60, 500, 300);
    const std::string valid = profileBytes([&](HINI profile) {
        PrfWriteProfileData(profile, "Quarnix", "WINPOS", &good, sizeof good);
        PrfWriteProfileString(profile, "Quarnix", "FONT", "12.Terminus");
    });
    auto withWinpos = [](const std::string& bytes) {
        return profileBytes(
            [&](HINI profile) { PrfWriteProfileData(profile, "Quarnix", "WINPOS", bytes.data(), static_cast<ULONG>(bytes.size())); });
    };
    const std::string record = recordOf(good);
    const SWP minimised = storedPos(SHOWN | SWP_MINIMIZE, 100, 60, 500, 300);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"damaged", std::string("\x00\xFF\x13garbage\n\n\x01", 13)},
        // Cut inside the first entry: no entry is whole.
        {"truncated", valid.substr(0, valid.find('\n') + 10)},
        {"foreign", "[Quarnix]\nWINPOS=100 60 500 300\nFONT=12.Terminus\n"},
        {"WINPOS of 35 bytes", withWinpos(record.substr(0, 35))},
        {"WINPOS of 37 bytes", withWinpos(record + "x")},
        {"minimised WINPOS", withWinpos(recordOf(minimised))},
        // Records whose frame would show no line of text at all.
        {"WINPOS of 0 x 0 without flags", withWinpos(recordOf(storedPos(0, 0, 0, 0, 0)))},
        {"WINPOS of the smallest width", withWinpos(recordOf(storedPos(SHOWN, 100, 60, INT_MIN, 300)))},
        {"WINPOS lower than one line", withWinpos(recordOf(storedPos(SHOWN, 100, 60, 500, 60)))},
        {"WINPOS of a hidden frame", withWinpos(recordOf(storedPos(SWP_SIZE | SWP_MOVE, 100, 60, 500, 300)))},
        {"empty FONT", profileBytes([](HINI profile) { PrfWriteProfileString(profile, "Quarnix", "FONT", ""); })},
        // One character is an entry, but no font text: read as damaged.
        {"FONT of one character", profileBytes([](HINI profile) { PrfWriteProfileString(profile, "Quarnix", "FONT", "X"); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions options;
        options.iniText = c.bytes;
        ProgramSession session(options);
        ASSERT_TRUE(session.running());
        expectDefaults(session, defaults);
        for (const std::string& line : session.device().log())
            EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    }
}

// A settings file that is there but cannot be read, or is none of the
// program's, starts the program with the defaults, and the end of the
// program does not write the defaults over it: what it holds may still be
// someone's settings, or another program's file. A link there is never
// written through.
TEST(Settings, UnreadableSettingsFileIsLeftAsItIs)
{
    namespace fs = std::filesystem;
    const SWP defaults = defaultPos();
    // The program path leads from the session's own directory to one that
    // holds the settings file, so that it can be in place before the start.
    const fs::path holder = fs::temp_directory_path() / ("quarnix-unreadable-" + std::to_string(getpid()));
    const fs::path ini = holder / "quarnix.INI";
    const fs::path elsewhere = fs::temp_directory_path() / ("quarnix-linked-" + std::to_string(getpid()));
    const std::string oversized(17 * 1024 * 1024, 'x');  // more than a settings file may hold
    const std::string foreign = "[Quarnix]\nFONT=12.Terminus\n";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> unchanged;
    };
    const Case cases[] = {
        {"a directory", [&] { fs::create_directory(ini); }, [&] { return fs::is_directory(ini); }},
        {"a fifo", [&] { mkfifo(ini.c_str(), 0600); }, [&] { return fs::is_fifo(ini); }},
        {"too large", [&] { std::ofstream(ini, std::ios::binary) << oversized; },
         [&] { return fs::is_regular_file(ini) && readFileText(ini) == oversized; }},
        {"another program's file", [&] { std::ofstream(ini, std::ios::binary) << foreign; },
         [&] { return fs::is_regular_file(fs::symlink_status(ini)) && readFileText(ini) == foreign; }},
        {"a link to another file",
         [&] {
             std::ofstream(elsewhere, std::ios::binary) << foreign;
             fs::create_symlink(elsewhere, ini);
         },
         [&] { return fs::is_symlink(ini) && readFileText(elsewhere) == foreign; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(holder);
        fs::create_directories(holder);
        c.make();
        SessionOptions options;
        options.programName = "../" + holder.filename().string() + "/quarnix.exe";
        options.helpLibrary = "";  // the directory is to hold the settings file alone
        ProgramSession session(options);
        ASSERT_EQ(fs::path(session.state().iniPath).lexically_normal(), ini);
        expectDefaults(session, defaults);
        EXPECT_EQ(session.close(), 0);
        EXPECT_TRUE(c.unchanged());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(holder))
            names.push_back(entry.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"quarnix.INI"});
    }
    fs::remove_all(holder);
    fs::remove(elsewhere);
}

TEST(Settings, ReadFontNameNeedsAtLeastOneCharacter)
{
    ProgramSession session;
    const PCSZ ini = session.state().iniPath;
    const HAB hab = session.state().hab;
    CHAR buffer[200];
    EXPECT_FALSE(readFontName(ini, hab, buffer, sizeof buffer));  // no file yet
    ASSERT_TRUE(saveFontName(ini, hab, ""));
    EXPECT_FALSE(readFontName(ini, hab, buffer, sizeof buffer));
    ASSERT_TRUE(saveFontName(ini, hab, "X"));
    EXPECT_TRUE(readFontName(ini, hab, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "X");
    // Without a settings path every routine fails.
    EXPECT_FALSE(saveFontName("", hab, "X"));
    EXPECT_FALSE(saveWindowPos("", hab, session.frame()));
    EXPECT_FALSE(restoreWindowPos("", hab, session.frame()));
}

}  // namespace
