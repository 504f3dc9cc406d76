// The headless device: the events its input helpers make, how boxes and
// dialogs are answered, and the log a scenario prints.
#include "tests/support/layer_fixture.h"

namespace {

using pm::InputEvent;

// The tests here drive the device from the user's side, with keys, sizes and commands, or queue
// answers ahead of the dialog calls that take them. What comes out is then compared in full: as
// input events, as messages and window positions after the layer has run, or as log lines. An
// answer has to be queued before its call, because the call returns with it; with none queued the
// device falls back to a default and marks the log line so.
class Headless : public LayerTest {
protected:
    std::vector<InputEvent> drain()
    {
        std::vector<InputEvent> out;
        // Passing false keeps the call from waiting, so an empty queue ends the loop instead of
        // blocking the test.
        while (std::optional<InputEvent> e = device.nextEvent(false))
            out.push_back(*e);
        return out;
    }
};

// One press makes two events, down and then up. The up event repeats the character and virtual key
// of the down event and differs only by KC_KEYUP and KC_PREVDOWN.
TEST_F(Headless, KeysCarryFlagsAndCharacters)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    struct Case {
        std::function<void()> press;
        USHORT fs;
        USHORT ch;
        USHORT vk;
    };
    const USHORT key = KC_VIRTUALKEY | KC_SCANCODE;
    // An arrow key has no character, so KC_CHAR is absent and ch is 0; Enter, Backspace and Tab
    // carry both a virtual key and a control character. Typed characters have virtual key 0,
    // except the blank, which is also VK_SPACE.
    const std::vector<Case> cases{
        {[&] { device.pressKey(VK_LEFT, KC_SHIFT); }, key | KC_SHIFT, 0, VK_LEFT},
        {[&] { device.pressKey(VK_NEWLINE); }, key | KC_CHAR, 0x0D, VK_NEWLINE},
        {[&] { device.pressKey(VK_ENTER); }, key | KC_CHAR, 0x0D, VK_ENTER},
        {[&] { device.pressKey(VK_BACKSPACE); }, key | KC_CHAR, 0x08, VK_BACKSPACE},
        {[&] { device.pressKey(VK_TAB, KC_CTRL); }, key | KC_CHAR | KC_CTRL, 0x09, VK_TAB},
        {[&] { device.typeChar('a'); }, KC_CHAR | KC_SCANCODE, 'a', 0},
        {[&] { device.typeChar(0x84); }, KC_CHAR | KC_SCANCODE, 0x84, 0},
        {[&] { device.typeChar(' '); }, KC_CHAR | KC_SCANCODE | KC_VIRTUALKEY, ' ', VK_SPACE},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        cases[i].press();
        const std::vector<InputEvent> events = drain();
        // Asserted rather than expected, since both events are indexed below. It also requires
        // that creating the window left no events queued before the first case.
        ASSERT_EQ(events.size(), 2u);
        for (const InputEvent& e : events) {
            EXPECT_EQ(e.kind, InputEvent::Kind::Key);
            EXPECT_EQ(e.frame, frame);
            EXPECT_EQ(e.ch, cases[i].ch);
            EXPECT_EQ(e.vk, cases[i].vk);
        }
        EXPECT_EQ(events[0].fs, cases[i].fs);
        EXPECT_EQ(events[1].fs, cases[i].fs | KC_KEYUP | KC_PREVDOWN);
    }
}

TEST_F(Headless, BoxesAreAnsweredFromTheQueueOrByTheirDefault)
{
    struct Case {
        ULONG style;
        std::optional<ULONG> queued;
        ULONG answer;
        std::string line;
    };
    // The number closing each line is the style in hex: MB_YESNO (4) with MB_DEFBUTTON2 (0x100)
    // gives 104, and the second button, No, becomes the default answer.
    const std::vector<Case> cases{
        {MB_OK | MB_INFORMATION | MB_MOVEABLE, std::nullopt, MBID_OK, "box T|  saved  /tmp/a|4030 (default)"},
        {MB_OKCANCEL | MB_ERROR, std::nullopt, MBID_OK, "box T|  saved  /tmp/a|41 (default)"},
        {MB_YESNO, std::nullopt, MBID_YES, "box T|  saved  /tmp/a|4 (default)"},
        {MB_YESNO | MB_DEFBUTTON2, std::nullopt, MBID_NO, "box T|  saved  /tmp/a|104 (default)"},
        {MB_OKCANCEL, MBID_CANCEL, MBID_CANCEL, "box T|  saved  /tmp/a|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The log accumulates, and each case compares all of it with a single line.
        device.clearLog();
        if (c.queued)
            device.queueBoxAnswer(*c.queued);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "  saved  /tmp/a", "T", 0, c.style), c.answer);
        EXPECT_EQ(device.log(), (std::vector<std::string>{c.line}));
        EXPECT_FALSE(device.boxOpen());
    }
}

TEST_F(Headless, LogLinesEscapeAndReportOnlyChanges)
{
    std::vector<std::string> sunk;
    // Set before the window is created, so the sink hears every line the log gets and the two can
    // be compared whole at the end.
    device.setLogSink([&](const std::string& line) { sunk.push_back(line); });
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    WinMessageBox(HWND_DESKTOP, client, "  Datei \x84nderung\nzweite Zeile", "Quarnix", 0, MB_OK);
    WinSetWindowText(frame, "Quarnix - a\x84.bin");
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    const HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    const HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    WinSetPointer(HWND_DESKTOP, wait);
    // Setting the pointer already shown logs nothing: three calls leave two lines.
    WinSetPointer(HWND_DESKTOP, wait);
    WinSetPointer(HWND_DESKTOP, arrow);

    FONTDLG font{};
    // One queued answer serves one call, so the second WinFontDlg finds none and is cancelled by
    // default.
    device.queueFontAnswer(pm::HeadlessDevice::FontAnswer::Ok, {"Terminus", 12, FATTR_SEL_BOLD});
    WinFontDlg(HWND_DESKTOP, client, &font);
    WinFontDlg(HWND_DESKTOP, client, &font);
    device.queueFontAnswer(pm::HeadlessDevice::FontAnswer::Fail);
    WinFontDlg(HWND_DESKTOP, client, &font);
    // All three calls share this structure. The first line has nothing before its arrow; the path
    // chosen there stays in the structure, so the later lines show /tmp/x.bin even though they end
    // in cancel.
    FILEDLG file{};
    device.queueFileAnswer(std::string("/tmp/x.bin"));
    WinFileDlg(HWND_DESKTOP, client, &file);
    // A queued nullopt is a deliberate cancel, logged without the "(default)" that an empty queue
    // adds.
    device.queueFileAnswer(std::nullopt);
    WinFileDlg(HWND_DESKTOP, client, &file);
    WinFileDlg(HWND_DESKTOP, client, &file);

    const std::vector<std::string> expected{
        "box Quarnix|  Datei \\x84nderung\\nzweite Zeile|0 (default)",
        "title Quarnix - a\\x84.bin",
        "beep",
        "pointer wait",
        "pointer arrow",
        "fontdlg 12.Terminus.Bold",
        "fontdlg cancel (default)",
        "fontdlg fail",
        "filedlg open  -> /tmp/x.bin",
        "filedlg open /tmp/x.bin -> cancel",
        "filedlg open /tmp/x.bin -> cancel (default)",
    };
    EXPECT_EQ(device.log(), expected);
    EXPECT_EQ(sunk, expected);
}

// The user sizes the frame so that the client gets exactly the size asked
// for; the frame's lower-left corner stays.
TEST_F(Headless, SizingKeepsTheLowerLeftCorner)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    WinSetWindowPos(frame, HWND_TOP, 30, 40, 200, 150, SWP_MOVE | SWP_SIZE);
    // The size is the client's, not the frame's, and differs from the one set above, so the frame
    // really has to change.
    device.sizeClientTo(592, 420);
    // The layer has to work through the resulting messages before the positions are queried.
    pm::inspect::runUntilIdle(hab);
    SWP swp{};
    WinQueryWindowPos(client, &swp);
    EXPECT_EQ(swp.cx, 592);
    EXPECT_EQ(swp.cy, 420);
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ(std::vector<LONG>({swp.x, swp.y}), std::vector<LONG>({30, 40}));
    device.minimize();
    pm::inspect::runUntilIdle(hab);
    WinQueryWindowPos(frame, &swp);
    // Masked, as other flags may be set beside SWP_MINIMIZE.
    EXPECT_EQ(swp.fl & SWP_MINIMIZE, SWP_MINIMIZE);
}

// When the layer waits with nothing to do, the idle hook may feed more
// input; once it says no more will come, the loop ends.
TEST_F(Headless, IdleHookFeedsTheLoopUntilItGivesUp)
{
    HWND client = NULLHANDLE;
    create(&client);
    int calls = 0;
    // The first call supplies a command, which the first WinGetMsg returns. The second adds
    // nothing but returns true, so the device asks again; the third returns false and WinGetMsg
    // yields FALSE, as it would for WM_QUIT.
    device.setIdleHook([&] {
        ++calls;
        if (calls == 1)
            device.command(42);
        return calls < 3;
    });
    QMSG q{};
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_COMMAND);
    EXPECT_EQ(SHORT1FROMMP(q.mp1), 42);
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(calls, 3);
    // Without waiting the hook is never asked.
    EXPECT_FALSE(device.nextEvent(false).has_value());
    EXPECT_EQ(calls, 3);
}

}  // namespace
