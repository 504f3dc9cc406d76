// The Options menu's two options and the Ctrl keys, in the real program on
// the headless device: hex digits that run on, control bytes as dots, both
// kept in the settings file; the Ctrl letters that stand for commands and
// the others, which still type their control byte.
#include "core/layout.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs the whole program in a ProgramSession, drives it with posted commands and keys, and
// compares the document, the screen, the menu checks and the saved profile with what each step
// must give. The two column helpers turn a byte's index in its row into the cell of its high digit
// or its character. They read the global viewState when called, so a session must have laid out
// its document first.
LONG hexColumn(ULONG i)
{
    return static_cast<LONG>(viewState.columnTable[LineFormat::groupOf(i)] + LineFormat::offsetInGroup(i));
}

// Characters stand side by side with no bar between groups, so byte i is simply i columns past the
// first one.
LONG charColumn(ULONG i)
{
    return static_cast<LONG>(viewState.columnTable[viewState.groupCount + 1] + i);
}

// Looks one level below the menu bar. An id found in no submenu also gives false, the same as an
// unchecked item.
bool checked(ProgramSession& s, USHORT id)
{
    for (const pm::MenuItem& bar : s.device().menu())
        for (const pm::MenuItem& item : bar.submenu)
            if (item.id == id)
                return item.checked;
    return false;
}

TEST(EditOptions, HexDigitsRunOnToTheNextByteAcrossBarsAndRows)
{
    struct Case {
        const char* name;
        bool runOn;
        const char* typed;
        Bytes expected;
    };
    // With the option off, "11223344" goes 11, a 2 lost on the blank, 23, a 3 lost on the blank,
    // 44, so the fourth byte keeps its 0.
    const Case cases[] = {
        // Without the option the blank after a byte takes a keystroke.
        {"off", false, "11223344", {0x11, 0x23, 0x44, 0x00}},
        {"on", true, "11223344", {0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTestFile("runon.bin", Bytes(4, 0));
        ProgramSession s(optionsWithFile(path));
        if (c.runOn)
            s.post(WM_COMMAND, MPFROMSHORT(IDM_HEXRUNON));
        // For the "off" case this also shows that a new session starts with the option unchecked.
        EXPECT_EQ(checked(s, IDM_HEXRUNON), c.runOn);
        s.type(c.typed);
        EXPECT_EQ(s.document(), c.expected);
    }

    // From byte 7 over the bar to byte 8, and from the row's last byte to
    // the next row's first.
    const std::string path = writeTestFile("runon.bin", Bytes(32, 0));
    ProgramSession s(optionsWithFile(path));
    s.post(WM_COMMAND, MPFROMSHORT(IDM_HEXRUNON));
    placeCursor(0, hexColumn(7));
    s.type("AB");
    // cursorX is in pixels, so it is divided by the character width before it is compared with a
    // column.
    EXPECT_EQ(viewState.cursorX / viewState.charWidth, hexColumn(8));
    placeCursor(0, hexColumn(15));
    s.type("CDEF");
    const Bytes document = s.document();
    // Stops here on a wrong length, since the checks below index up to byte 16.
    ASSERT_EQ(document.size(), 32u);
    EXPECT_EQ(document[7], 0xAB);
    EXPECT_EQ(document[15], 0xCD);
    EXPECT_EQ(document[16], 0xEF);
}

TEST(EditOptions, ControlBytesShowAsDotsOnlyWithTheOption)
{
    const std::string path = writeTestFile("dots.bin", Bytes{'A', 0x0A, 0x00, 0x1F, 0x7F, 0x80, ' '});
    ProgramSession s(optionsWithFile(path));
    // Reads the screen anew at each call, so the same lambda serves before and after the command.
    const auto characters = [&] {
        return s.screen()[0].substr(static_cast<std::size_t>(charColumn(0)));
    };
    EXPECT_EQ(characters(), std::string("A\x0A \x1F\x7F\x80", 6)) << "the glyph of every value, 0 as a blank";
    s.post(WM_COMMAND, MPFROMSHORT(IDM_CONTROLDOTS));
    // 0x0A, 0x00, 0x1F and 0x7F become dots, while 0x80 keeps its glyph.
    EXPECT_EQ(characters(), "A....\x80");
    EXPECT_TRUE(checked(s, IDM_CONTROLDOTS));
}

TEST(EditOptions, OptionsAreKeptInTheSettingsFileOnlyWhileOn)
{
    SessionOptions options;
    options.iniText = profileBytes([](HINI profile) {
        PrfWriteProfileString(profile, "Quarnix", "HEXRUNON", "1");
        PrfWriteProfileString(profile, "Quarnix", "CONTROLDOTS", "yes");  // not ours: off
    });
    {
        ProgramSession s(options);
        EXPECT_TRUE(viewState.hexRunOn);
        EXPECT_FALSE(viewState.controlDots);
        EXPECT_TRUE(checked(s, IDM_HEXRUNON));
        // The profile turned this option on, so the command turns it off. The save must then
        // remove one entry and write the other.
        s.post(WM_COMMAND, MPFROMSHORT(IDM_HEXRUNON));
        s.post(WM_COMMAND, MPFROMSHORT(IDM_CONTROLDOTS));
        s.post(WM_SAVEAPPLICATION);
        const std::string ini = s.path("quarnix.INI");
        EXPECT_EQ(storedSetting(viewState.hab, ini, "HEXRUNON"), std::nullopt);
        // The length 2 takes in the terminating zero, which is stored with the value.
        EXPECT_EQ(storedSetting(viewState.hab, ini, "CONTROLDOTS"), std::string("1", 2));
    }

    // A user who never turns an option on finds no entry of it.
    ProgramSession s;
    s.post(WM_SAVEAPPLICATION);
    const std::string ini = s.path("quarnix.INI");
    EXPECT_EQ(storedSetting(viewState.hab, ini, "HEXRUNON"), std::nullopt);
    EXPECT_EQ(storedSetting(viewState.hab, ini, "CONTROLDOTS"), std::nullopt);
    // Shows that the save did write the profile; without it, the two missing entries would prove
    // nothing.
    EXPECT_TRUE(storedSetting(viewState.hab, ini, "FONT").has_value());
}

// One session runs through all the keys, so each step starts from the document and the modified
// flag the last one left.
TEST(CtrlKeys, CommandLettersRunTheirCommandsOthersTypeTheirControlByte)
{
    const std::string path = writeTestFile("ctrl.bin", Bytes(4, 0x41));
    ProgramSession s(optionsWithFile(path));
    placeCursor(0, charColumn(0));
    s.device().pressLetter('b', KC_CTRL);
    s.pump();
    EXPECT_EQ(s.document(), (Bytes{0x02, 0x41, 0x41, 0x41})) << "Ctrl+B types 0x02, as the Part has it";

    s.device().pressLetter('s', KC_CTRL);
    s.pump();
    ASSERT_FALSE(s.boxes().empty());
    EXPECT_NE(s.boxes().back().find("  saved  " + path), std::string::npos);
    // Had Ctrl+S typed its control byte as well, the second byte would no longer be 0x41.
    EXPECT_EQ(readFileBytes(path), (Bytes{0x02, 0x41, 0x41, 0x41}));
    EXPECT_FALSE(viewState.modified);

    s.device().pressLetter('a', KC_CTRL);
    s.pump();
    EXPECT_TRUE(viewState.selecting) << "Ctrl+A selects all";
    EXPECT_EQ(s.document(), (Bytes{0x02, 0x41, 0x41, 0x41}));

    // Queued before the key, because the dialog asks for its answer while the key is being
    // handled.
    s.device().queueFileAnswer(std::nullopt);
    s.device().pressLetter('s', KC_CTRL | KC_SHIFT);
    s.pump();
    ASSERT_FALSE(s.device().requests().fileDialogs.empty()) << "Ctrl+Shift+S is Save As";

    s.device().pressLetter('q', KC_CTRL);
    s.pump();
    // Nothing has changed the document since Ctrl+S cleared the modified flag, so no question
    // about discarding changes stands in the way.
    EXPECT_FALSE(s.running()) << "Ctrl+Q closes, with nothing to ask";
}

}  // namespace
