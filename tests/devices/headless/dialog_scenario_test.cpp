// A scenario of a dialog with every control on the headless device: what a
// person does in it, scripted as the runner's dialog lines script it, and
// the log of what the person would have seen, line for line.
#include "tests/support/every_control.h"
#include "tests/support/layer_fixture.h"

namespace {

using namespace every_control;
using Input = pm::HeadlessDevice::DialogInput;

void setStatus(HWND dialog, const std::string& text) { WinSetDlgItemText(dialog, STATUS, text.c_str()); }

// A find dialog as a program would write it: the encodings only for a text
// pattern, the pattern's size in the status line, Find answered there,
// Cancel (and so Escape) ending it.
MRESULT findDialogProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        for (const char* encoding : {"Latin-1", "UTF-8", "UTF-16LE", "UTF-16BE"})
            WinSendDlgItemMsg(dialog, ENCODING, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                              MPFROMP(encoding));
        WinSendDlgItemMsg(dialog, ENCODING, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE));
        WinSendDlgItemMsg(dialog, FORWARD, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        WinSendDlgItemMsg(dialog, HEX, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        WinEnableWindow(WinWindowFromID(dialog, ENCODING), FALSE);
        return MRFROMLONG(FALSE);
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == PATTERN && SHORT2FROMMP(mp1) == EN_CHANGE)
            setStatus(dialog, std::to_string(queryEntryFieldUtf8Length(WinWindowFromID(dialog, PATTERN))) + " bytes");
        if (SHORT2FROMMP(mp1) == BN_CLICKED && (SHORT1FROMMP(mp1) == HEX || SHORT1FROMMP(mp1) == TEXT))
            WinEnableWindow(WinWindowFromID(dialog, ENCODING), SHORT1FROMMP(mp1) == TEXT);
        return nullptr;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == FIND) {
            setStatus(dialog, "not found");
            return nullptr;
        }
        break;
    default:
        break;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

class HeadlessDialog : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        createSized(&client, 200, 100);
    }

    void act(Input::Kind kind, USHORT control, const std::string& text = {})
    {
        ASSERT_EQ(device.dialogInput({kind, control, text}), std::nullopt);
        pm::inspect::runUntilIdle(hab);
    }

    HWND client = NULLHANDLE;
};

const std::vector<std::string> shownAtFirst = {
    "dialog 500 Find",
    "  control 501 static ~Pattern:",
    "  control 502 entry ",
    "  control 503 static ~Encoding:",
    "  control 504 list UTF-8 of Latin-1|UTF-8|UTF-16LE|UTF-16BE (disabled)",
    "  control 505 checkbox [ ] ~Ignore case",
    "  control 506 radio (o) ~Forward",
    "  control 507 radio ( ) ~Backward",
    "  control 508 radio (o) ~Hex",
    "  control 509 radio ( ) ~Text",
    "  control 510 static ",
    "  control 1 button Fi~nd",
    "  control 2 button Cancel",
};

TEST_F(HeadlessDialog, EveryControlBesideTheOwner)
{
    const HWND dialog = WinCreateDlg(HWND_DESKTOP, client, findDialogProc, &TEMPLATE, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    EXPECT_TRUE(device.log().empty());  // made, not shown
    WinShowWindow(dialog, TRUE);
    EXPECT_EQ(device.shownDialogs(), shownAtFirst);

    act(Input::Kind::Text, PATTERN, "DE AD");
    act(Input::Kind::Click, TEXT);
    act(Input::Kind::Choose, ENCODING, "UTF-16LE");
    act(Input::Kind::Text, PATTERN, "caf\xC3\xA9!");
    act(Input::Kind::Click, IGNORE_CASE);
    act(Input::Kind::Push, FIND);
    act(Input::Kind::Focus, PATTERN);
    device.pressKey(VK_ESC);
    pm::inspect::runUntilIdle(hab);
    EXPECT_TRUE(device.shownDialogs().empty());
    WinShowWindow(dialog, TRUE);
    WinDestroyWindow(dialog);

    std::vector<std::string> expected = shownAtFirst;
    const std::vector<std::string> after = {
        "dialog 500 control 502 entry DE AD",
        "dialog 500 control 510 static 5 bytes",
        "dialog 500 control 508 radio ( ) ~Hex",
        "dialog 500 control 509 radio (o) ~Text",
        "dialog 500 control 504 list UTF-8 of Latin-1|UTF-8|UTF-16LE|UTF-16BE",
        "dialog 500 control 504 list UTF-16LE of Latin-1|UTF-8|UTF-16LE|UTF-16BE",
        "dialog 500 control 502 entry caf\\xC3\\xA9!",
        "dialog 500 control 510 static 6 bytes",
        "dialog 500 control 505 checkbox [x] ~Ignore case",
        "dialog 500 control 510 static not found",
        "dialog 500 hidden",
        "dialog 500 Find",
        "  control 501 static ~Pattern:",
        "  control 502 entry caf\\xC3\\xA9!",
        "  control 503 static ~Encoding:",
        "  control 504 list UTF-16LE of Latin-1|UTF-8|UTF-16LE|UTF-16BE",
        "  control 505 checkbox [x] ~Ignore case",
        "  control 506 radio (o) ~Forward",
        "  control 507 radio ( ) ~Backward",
        "  control 508 radio ( ) ~Hex",
        "  control 509 radio (o) ~Text",
        "  control 510 static not found",
        "  control 1 button Fi~nd",
        "  control 2 button Cancel",
        "dialog 500 destroyed",
    };
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(device.log(), expected);
}

// What is given while no dialog shows waits for the next one, a modal one
// here, which takes it in order as it shows; what a person could not do
// there is logged with the dialog.
TEST_F(HeadlessDialog, InputWaitsForTheNextDialog)
{
    const HWND dialog = WinCreateDlg(HWND_DESKTOP, client, findDialogProc, &TEMPLATE, nullptr);
    for (const Input& input : {Input{Input::Kind::Text, PATTERN, "00"}, Input{Input::Kind::Choose, ENCODING, "UTF-8"},
                               Input{Input::Kind::Push, CANCEL, {}}})
        EXPECT_EQ(device.dialogInput(input), std::nullopt);
    EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(CANCEL));
    std::vector<std::string> expected = shownAtFirst;
    const std::vector<std::string> after = {
        "dialog 500: control 504 is disabled",
        "dialog 500 control 502 entry 00",
        "dialog 500 control 510 static 2 bytes",
        "dialog 500 ended 2",
    };
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(device.log(), expected);
    // Dismissed, it no longer shows; a new input waits again.
    EXPECT_TRUE(device.shownDialogs().empty());
    EXPECT_EQ(device.dialogInput({Input::Kind::Text, PATTERN, "11"}), std::nullopt);
}

}  // namespace
