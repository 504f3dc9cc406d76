// Dialogs with controls, and dialogs beside their owner: what the dialog
// procedure receives and in which order, the controls' states, an entry
// field's Unicode text, placing a dialog, and how it ends.
#include "tests/support/every_control.h"
#include "tests/support/layer_fixture.h"

#include <cstring>
#include <ostream>

namespace {

using namespace every_control;
using Input = pm::HeadlessDevice::DialogInput;

// One message a dialog's procedure or the owner's client received: for
// WM_CONTROL the control and the code, for WM_COMMAND the command and its
// source, for WM_CHAR the virtual key and whether it went up, for
// WM_SETFOCUS whether the window gets the focus.
struct Note {
    HWND hwnd;
    ULONG msg;
    USHORT first;
    USHORT second;
    Delivery how;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{" << std::hex << n.hwnd << " msg " << n.msg << " " << std::dec << n.first << " " << n.second << " "
              << static_cast<int>(n.how) << "}";
}

class LayerControls : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        frame = createSized(&client, 200, 100);
        dialog = WinCreateDlg(HWND_DESKTOP, client, dialogProc, &TEMPLATE, nullptr);
        ASSERT_NE(dialog, NULLHANDLE);
        for (const char* encoding : {"Latin-1", "UTF-8", "UTF-16LE"})
            WinSendDlgItemMsg(dialog, ENCODING, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                              MPFROMP(encoding));
        trace.clear();
    }

    HWND item(USHORT id) { return WinWindowFromID(dialog, id); }

    ULONG checked(USHORT id) { return LONGFROMMR(WinSendDlgItemMsg(dialog, id, BM_QUERYCHECK, nullptr, nullptr)); }

    std::string utf8(USHORT id)
    {
        char text[64];
        queryEntryFieldUtf8(item(id), sizeof text, text);
        return text;
    }

    void act(Input::Kind kind, USHORT control, const std::string& text = {})
    {
        ASSERT_EQ(device.dialogInput({kind, control, text}), std::nullopt);
    }

    // The notifications, commands, keys and focus changes since the trace
    // was last cleared.
    std::vector<Note> notes() const
    {
        std::vector<Note> out;
        for (const Received& r : trace) {
            if (r.msg == WM_CONTROL)
                out.push_back({r.hwnd, r.msg, static_cast<USHORT>(r.mp1), static_cast<USHORT>(r.mp1 >> 16), r.how});
            else if (r.msg == WM_COMMAND)
                out.push_back({r.hwnd, r.msg, static_cast<USHORT>(r.mp1), static_cast<USHORT>(r.mp2), r.how});
            else if (r.msg == WM_CHAR)
                out.push_back({r.hwnd, r.msg, static_cast<USHORT>(r.mp2 >> 16),
                               static_cast<USHORT>((r.mp1 & KC_KEYUP) != 0), r.how});
            else if (r.msg == WM_SETFOCUS)
                out.push_back({r.hwnd, r.msg, static_cast<USHORT>(r.mp2), 0, r.how});
            else if (r.msg == WM_DESTROY)
                out.push_back({r.hwnd, r.msg, 0, 0, r.how});
        }
        return out;
    }

    Note control(USHORT id, USHORT code, Delivery how) const { return {dialog, WM_CONTROL, id, code, how}; }
    Note command(USHORT id, USHORT source, Delivery how) const { return {dialog, WM_COMMAND, id, source, how}; }
    Note key(HWND hwnd, USHORT vk, bool up) const { return {hwnd, WM_CHAR, vk, up, Dispatched}; }
    Note focus(HWND hwnd, bool on) const { return {hwnd, WM_SETFOCUS, on, 0, Sent}; }

    bool shows(HWND hwnd)
    {
        SWP swp{};
        return WinQueryWindowPos(hwnd, &swp) && (swp.fl & SWP_SHOW);
    }

    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND dialog = NULLHANDLE;
};

// What the user does reaches the procedure in the order it was done, among
// the owner's own input, which a dialog beside it never holds up.
TEST_F(LayerControls, UserInputArrivesInItsOrder)
{
    WinShowWindow(dialog, TRUE);
    act(Input::Kind::Text, PATTERN, "DE AD");
    device.pressKey(VK_F2);
    act(Input::Kind::Click, IGNORE_CASE);
    act(Input::Kind::Click, BACKWARD);
    act(Input::Kind::Choose, ENCODING, "UTF-8");
    act(Input::Kind::Push, FIND);
    pm::inspect::runUntilIdle(hab);

    EXPECT_EQ(notes(), (std::vector<Note>{
                           control(PATTERN, EN_CHANGE, Dispatched),
                           key(client, VK_F2, false),
                           key(client, VK_F2, true),
                           control(IGNORE_CASE, BN_CLICKED, Dispatched),
                           control(BACKWARD, BN_CLICKED, Dispatched),
                           control(ENCODING, CBN_LBSELECT, Dispatched),
                           command(FIND, CMDSRC_PUSHBUTTON, Dispatched),
                       }));
    EXPECT_EQ(utf8(PATTERN), "DE AD");
    EXPECT_EQ(checked(IGNORE_CASE), 1u);
    EXPECT_EQ(checked(BACKWARD), 1u);
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dialog, ENCODING, LM_QUERYSELECTION, nullptr, nullptr)), 1u);
    char chosen[16];
    EXPECT_EQ(WinQueryDlgItemText(dialog, ENCODING, sizeof chosen, chosen), 5);
    EXPECT_STREQ(chosen, "UTF-8");
    // The default processing of the command dismissed it: hidden, not gone.
    EXPECT_FALSE(shows(dialog));
    EXPECT_NE(item(PATTERN), NULLHANDLE);
}

// The program's own change of a text or a choice is told before the call
// returns; a check it sets, and anything that changes nothing, is not.
TEST_F(LayerControls, ProgramChangesNotifyAtOnce)
{
    const HWND pattern = item(PATTERN);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<Note> told;
    };
    const std::vector<Case> cases{
        {"text", [&] { WinSetDlgItemText(dialog, PATTERN, "abc"); }, {control(PATTERN, EN_CHANGE, Sent)}},
        {"same text", [&] { WinSetWindowText(pattern, "abc"); }, {}},
        {"utf-8 text", [&] { setEntryFieldUtf8(pattern, "\xE2\x98\x83"); }, {control(PATTERN, EN_CHANGE, Sent)}},
        {"limit that cuts", [&] { WinSendMsg(pattern, EM_SETTEXTLIMIT, MPFROMSHORT(0), nullptr); },
         {control(PATTERN, EN_CHANGE, Sent)}},
        {"choice", [&] { WinSendDlgItemMsg(dialog, ENCODING, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE)); },
         {control(ENCODING, CBN_LBSELECT, Sent)}},
        {"same choice", [&] { WinSendDlgItemMsg(dialog, ENCODING, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE)); },
         {}},
        {"check", [&] { WinSendDlgItemMsg(dialog, IGNORE_CASE, BM_SETCHECK, MPFROMSHORT(1), nullptr); }, {}},
        {"disable", [&] { WinEnableWindow(pattern, FALSE); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        c.change();
        EXPECT_EQ(notes(), c.told);
    }
    EXPECT_EQ(queryEntryFieldUtf8Length(pattern), 0);
    EXPECT_EQ(checked(IGNORE_CASE), 1u);
}

// Clicking an auto radio button checks it and unchecks the others of its
// group, the controls from one with WS_GROUP up to the next; every click is
// told. The program's BM_SETCHECK sets one button alone.
TEST_F(LayerControls, RadioButtonsCheckWithinTheirGroup)
{
    WinShowWindow(dialog, TRUE);
    struct Case {
        std::function<void()> change;
        std::vector<ULONG> checks;  // forward, backward, hex, text
    };
    const std::vector<Case> cases{
        {[&] { act(Input::Kind::Click, FORWARD); }, {1, 0, 0, 0}},
        {[&] { act(Input::Kind::Click, HEX); }, {1, 0, 1, 0}},
        {[&] { act(Input::Kind::Click, BACKWARD); }, {0, 1, 1, 0}},
        {[&] { act(Input::Kind::Click, BACKWARD); }, {0, 1, 1, 0}},
        {[&] { WinSendDlgItemMsg(dialog, TEXT, BM_SETCHECK, MPFROMSHORT(1), nullptr); }, {0, 1, 1, 1}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        cases[i].change();
        pm::inspect::runUntilIdle(hab);
        EXPECT_EQ((std::vector<ULONG>{checked(FORWARD), checked(BACKWARD), checked(HEX), checked(TEXT)}),
                  cases[i].checks);
    }
    EXPECT_EQ(count(WM_CONTROL, Dispatched), 4);
    // A check box toggles with each click.
    act(Input::Kind::Click, IGNORE_CASE);
    act(Input::Kind::Click, IGNORE_CASE);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(checked(IGNORE_CASE), 0u);
}

// An entry field holds any character; the window-text calls see it in code
// page 437, queryEntryFieldUtf8 as it is.
TEST_F(LayerControls, EntryFieldTextIsUnicode)
{
    const HWND pattern = item(PATTERN);
    struct Case {
        const char* name;
        std::function<BOOL()> set;
        const char* utf8;
        const char* codePage;
    };
    const std::vector<Case> cases{
        {"ascii", [&] { return WinSetWindowText(pattern, "DE AD ?? EF"); }, "DE AD ?? EF", "DE AD ?? EF"},
        {"code page 437", [&] { return WinSetWindowText(pattern, "\x84hnlich \x9B"); }, "\xC3\xA4hnlich \xC2\xA2",
         "\x84hnlich \x9B"},
        {"beyond the code page", [&] { return setEntryFieldUtf8(pattern, "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"); },
         "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80", "caf\x82 ? ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.set());
        EXPECT_EQ(utf8(PATTERN), c.utf8);
        EXPECT_EQ(queryEntryFieldUtf8Length(pattern), static_cast<LONG>(std::strlen(c.utf8)));
        char text[64];
        WinQueryWindowText(pattern, sizeof text, text);
        EXPECT_STREQ(text, c.codePage);
    }

    // A buffer too small for the whole text ends before the character that
    // does not fit whole: "café " and not the first bytes of the snowman.
    char part[8];
    EXPECT_EQ(queryEntryFieldUtf8(pattern, sizeof part, part), 6);
    EXPECT_STREQ(part, "caf\xC3\xA9 ");

    // Text that is not UTF-8 is refused and changes nothing.
    EXPECT_FALSE(setEntryFieldUtf8(pattern, "\xC3("));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(setEntryFieldUtf8(pattern, "\xED\xA0\x80"));  // a surrogate
    EXPECT_EQ(queryEntryFieldUtf8Length(pattern), 14);

    // The limit counts characters, whoever gives the text.
    WinSendMsg(pattern, EM_SETTEXTLIMIT, MPFROMSHORT(3), nullptr);
    EXPECT_EQ(utf8(PATTERN), "caf");
    setEntryFieldUtf8(pattern, "\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83");
    EXPECT_EQ(utf8(PATTERN), "\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83");
    WinShowWindow(dialog, TRUE);
    act(Input::Kind::Text, PATTERN, "abcdef");
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(utf8(PATTERN), "abc");
    EXPECT_EQ(device.log().back(), "dialog 500 control 502 entry abc");

    // Only an entry field has a text of this kind.
    char none[4] = "x";
    EXPECT_EQ(queryEntryFieldUtf8(item(STATUS), sizeof none, none), 0);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(setEntryFieldUtf8(item(FIND), "x"));
    EXPECT_FALSE(WinSetDlgItemText(dialog, ENCODING, "UTF-8"));
}

// A disabled control takes nothing from the user, and the person sees it.
TEST_F(LayerControls, DisabledControlTakesNoInput)
{
    WinEnableWindow(item(PATTERN), FALSE);
    WinEnableWindow(item(FIND), FALSE);
    WinShowWindow(dialog, TRUE);
    EXPECT_EQ(device.dialogInput({Input::Kind::Text, PATTERN, "x"}), "control 502 is disabled");
    EXPECT_EQ(device.dialogInput({Input::Kind::Push, FIND, {}}), "control 1 is disabled");
    EXPECT_EQ(device.dialogInput({Input::Kind::Push, IGNORE_CASE, {}}), "control 505 is no push button");
    EXPECT_EQ(device.dialogInput({Input::Kind::Choose, ENCODING, "EBCDIC"}), "control 504 has no item EBCDIC");
    const std::vector<std::string>& log = device.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "  control 502 entry  (disabled)"), log.end());
    // Enter presses no default push button that is disabled.
    act(Input::Kind::Focus, IGNORE_CASE);
    device.pressKey(VK_NEWLINE);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(count(WM_COMMAND, Sent) + count(WM_COMMAND, Dispatched), 0);
    WinEnableWindow(item(FIND), TRUE);
    trace.clear();
    device.pressKey(VK_NEWLINE);
    pm::inspect::runUntilIdle(hab);
    const HWND ignoreCase = item(IGNORE_CASE);
    EXPECT_EQ(notes(), (std::vector<Note>{key(dialog, VK_NEWLINE, false), command(FIND, CMDSRC_PUSHBUTTON, Sent),
                                          focus(ignoreCase, false), focus(client, true),
                                          key(client, VK_NEWLINE, true)}));
}

// Made, the dialog waits hidden; shown, it takes nothing from the owner
// until the user enters it; then the keys are its own, Escape ends it, and
// the focus goes back to the owner.
TEST_F(LayerControls, DialogBesideItsOwnerTakesTheKeysOnlyWhenEntered)
{
    EXPECT_TRUE(device.log().empty());
    EXPECT_FALSE(shows(dialog));
    WinShowWindow(dialog, TRUE);
    EXPECT_EQ(device.log().front(), "dialog 500 Find");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    device.pressKey(VK_F5);
    act(Input::Kind::Focus, PATTERN);
    device.pressKey(VK_F5);
    device.pressKey(VK_ESC);
    pm::inspect::runUntilIdle(hab);

    const HWND pattern = item(PATTERN);
    EXPECT_EQ(notes(), (std::vector<Note>{
                           key(client, VK_F5, false),
                           key(client, VK_F5, true),
                           focus(client, false),
                           focus(pattern, true),
                           key(dialog, VK_F5, false),
                           key(dialog, VK_F5, true),
                           key(dialog, VK_ESC, false),
                           command(DID_CANCEL, CMDSRC_ACCELERATOR, Sent),
                           focus(pattern, false),
                           focus(client, true),
                           key(client, VK_ESC, true),
                       }));
    EXPECT_EQ(device.log().back(), "dialog 500 hidden");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);

    // While a box is open the dialog beside its owner takes nothing either.
    WinShowWindow(dialog, TRUE);
    act(Input::Kind::Push, CANCEL);
    trace.clear();
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "text", "title", 0, MB_OK), MBID_OK);
    EXPECT_EQ(count(WM_COMMAND, Dispatched), 0);
    EXPECT_TRUE(shows(dialog));

    // It ends when the program destroys it; its controls go with it.
    EXPECT_FALSE(WinDestroyWindow(item(STATUS)));
    EXPECT_TRUE(WinDestroyWindow(dialog));
    EXPECT_EQ(device.log().back(), "dialog 500 destroyed");
    EXPECT_EQ(WinWindowFromID(dialog, PATTERN), NULLHANDLE);
}

// In pixels on the screen, its size from the template in dialog units (2 x 2
// pixels a unit on the headless device), so that the program can put it
// beside its owner; activated, the focus goes to its first control that
// takes one.
TEST_F(LayerControls, PlacedInPixelsBesideItsOwner)
{
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(dialog, &swp));
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}), (std::vector<LONG>{40, 60, 480, 192}));
    EXPECT_EQ(swp.fl & SWP_SHOW, 0u);

    SWP owner{};
    WinQueryWindowPos(frame, &owner);
    ASSERT_TRUE(WinSetWindowPos(dialog, HWND_TOP, owner.x + owner.cx, owner.y + owner.cy - swp.cy, 999, 999,
                                SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE));
    ASSERT_TRUE(WinQueryWindowPos(dialog, &swp));
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{owner.x + owner.cx, owner.y + owner.cy - 192, 480, 192}));
    EXPECT_NE(swp.fl & SWP_SHOW, 0u);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), item(PATTERN));
    // The program gives the focus back to its client.
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, client));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
}

// The dialogs a window owns end with it, after its own WM_DESTROY.
TEST_F(LayerControls, DialogsEndWithTheirOwner)
{
    const HWND second = WinCreateDlg(HWND_DESKTOP, frame, dialogProc, &TEMPLATE, nullptr);
    WinShowWindow(dialog, TRUE);
    trace.clear();
    ASSERT_TRUE(WinDestroyWindow(frame));
    EXPECT_EQ(notes(), (std::vector<Note>{{client, WM_DESTROY, 0, 0, Sent},
                                          {dialog, WM_DESTROY, 0, 0, Sent},
                                          {second, WM_DESTROY, 0, 0, Sent}}));
    EXPECT_EQ(device.log().back(), "dialog 500 destroyed");
    EXPECT_FALSE(WinShowWindow(second, TRUE));
}

// WinProcessDlg runs a dialog the program made modally: what the script
// gives for the next dialog is done in it before its answer, and it is
// hidden afterwards, ready to run again.
TEST_F(LayerControls, ProcessDlgRunsAMadeDialogModally)
{
    act(Input::Kind::Text, PATTERN, "x");
    act(Input::Kind::Push, CANCEL);
    device.pressKey(VK_F2);  // for the owner, which a modal dialog holds
    EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(DID_CANCEL));
    EXPECT_EQ(count(WM_CHAR, Dispatched), 0);
    EXPECT_EQ(notes(), (std::vector<Note>{control(PATTERN, EN_CHANGE, Dispatched),
                                          command(CANCEL, CMDSRC_PUSHBUTTON, Dispatched)}));
    EXPECT_FALSE(shows(dialog));
    EXPECT_EQ(utf8(PATTERN), "x");
    EXPECT_EQ(device.log().back(), "dialog 500 ended 2");

    // Nobody answers: the default push button.
    EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(FIND));
    EXPECT_EQ(device.log().back(), "dialog 500 ended 1 (default)");
    device.clearLog();
    EXPECT_TRUE(WinDestroyWindow(dialog));
    EXPECT_TRUE(device.log().empty());
}

}  // namespace
