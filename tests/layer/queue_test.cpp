// The message queue: its order, sending and its limit, default processing,
// the end of the loop, device input, and the modal boxes and dialogs.
//
// Index: the order of posted messages, input and paints; WM_QUIT and a
// device with nothing more; peeking; nested sends and their limit; close and
// the end of the session; device input and focus; boxes in their own loop,
// WM_QUIT inside one, devices that cannot answer; the file and the font
// dialog's records; the error information; WinTerminate.
#include "tests/support/layer_fixture.h"

#include <cstring>

namespace {

using Table = std::vector<std::pair<ULONG, Delivery>>;

class LayerQueue : public LayerTest {};

// Posted messages keep their order and come before input that was waiting
// already; a paint waits until the queue is empty, even for a message
// posted while handling another.
TEST_F(LayerQueue, PostedThenInputThenPaint)
{
    HWND client = NULLHANDLE;
    createSized(&client, 80, 32);
    pm::inspect::runUntilIdle(hab);
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == UM_A)
            WinPostMsg(hwnd, UM_C, nullptr, nullptr);
        return std::nullopt;
    };
    device.click(3, 4);
    WinInvalidateRect(client, nullptr, FALSE);
    WinPostMsg(client, UM_A, nullptr, nullptr);
    WinPostMsg(client, UM_B, nullptr, nullptr);
    trace.clear();
    EXPECT_TRUE(pm::inspect::runUntilIdle(hab));
    EXPECT_EQ(deliveries({UM_A, UM_B, UM_C, WM_BUTTON1DOWN, WM_PAINT}),
              (Table{{UM_A, Dispatched}, {UM_C, Posted}, {UM_B, Dispatched}, {UM_C, Dispatched},
                     {WM_BUTTON1DOWN, Dispatched}, {WM_PAINT, Dispatched}}));
    // Default processing validated the client, so no second paint comes.
    EXPECT_EQ(count(WM_PAINT, Dispatched), 1);
}

TEST_F(LayerQueue, GetMsgEndsAtQuitAndWhenTheDeviceHasNoMore)
{
    HWND client = NULLHANDLE;
    create(&client);
    WinPostMsg(client, UM_A, nullptr, nullptr);
    WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    WinPostMsg(client, UM_B, nullptr, nullptr);
    QMSG q{};
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, UM_A);
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, UM_B);
    // Nothing posted and a device that will never deliver anything.
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(LayerQueue, PeekLeavesTheMessageUnlessRemoved)
{
    HWND client = NULLHANDLE;
    create(&client);
    QMSG q{};
    EXPECT_FALSE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_NOREMOVE));
    WinPostMsg(client, UM_A, nullptr, nullptr);
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, UM_A);
    EXPECT_FALSE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
}

TEST_F(LayerQueue, SendNestsAndIsBoundedCleanly)
{
    HWND client = NULLHANDLE;
    create(&client);
    int deepest = 0;
    handler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg != UM_A)
            return std::nullopt;
        const ULONG depth = LONGFROMMP(mp1) + 1;
        deepest = std::max(deepest, static_cast<int>(depth));
        // The innermost send fails and gives 0; each level passes on its
        // own depth otherwise.
        MRESULT inner = WinSendMsg(hwnd, UM_A, MPFROMLONG(depth), nullptr);
        return inner ? inner : MRFROMLONG(depth);
    };
    EXPECT_EQ(LONGFROMMR(WinSendMsg(client, UM_A, MPFROMLONG(0), nullptr)), 256u);
    EXPECT_EQ(deepest, 256);
    EXPECT_EQ(lastError(), PMERR_RECURSION_TOO_DEEP);
    // The layer is usable again afterwards.
    handler = nullptr;
    EXPECT_TRUE(WinPostMsg(client, UM_B, nullptr, nullptr));
    EXPECT_EQ(WinSendMsg(0x77, UM_A, nullptr, nullptr), nullptr);
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
}

// Closing saves the application once per run, however often it is closed
// or the session ends, and each close ends the loop.
TEST_F(LayerQueue, CloseSavesOnceThenQuits)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    WinSendMsg(client, WM_CLOSE, nullptr, nullptr);
    WinSendMsg(frame, WM_CLOSE, nullptr, nullptr);
    device.endSession();
    QMSG q{};
    for (int quits = 0; quits < 3; ++quits)
        EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(count(WM_SAVEAPPLICATION, Sent), 1);
    EXPECT_EQ(count(WM_QUIT, Posted), 3);
}

TEST_F(LayerQueue, SessionEndSavesThenQuits)
{
    HWND client = NULLHANDLE;
    create(&client);
    device.endSession();
    EXPECT_FALSE(pm::inspect::runUntilIdle(hab));
    EXPECT_EQ(deliveries({WM_SAVEAPPLICATION, WM_QUIT}), (Table{{WM_SAVEAPPLICATION, Sent}, {WM_QUIT, Posted}}));
}

// What the device reports reaches the program as the messages it expects.
TEST_F(LayerQueue, DeviceInputBecomesMessages)
{
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 80, 32);
    pm::inspect::runUntilIdle(hab);
    trace.clear();
    device.pressKey(VK_LEFT, KC_CTRL);
    device.click(5, 7);
    device.command(0x123);
    device.dropFont("12.Terminus");
    device.closeFrame();
    pm::inspect::runUntilIdle(hab);
    std::vector<Received> got;
    for (const Received& r : trace)
        if (r.msg == WM_CHAR || r.msg == WM_BUTTON1DOWN || r.msg == WM_COMMAND || r.msg == WM_PRESPARAMCHANGED ||
            r.msg == WM_CLOSE)
            got.push_back(r);
    ASSERT_EQ(got.size(), 6u);
    for (const Received& r : got)
        EXPECT_EQ(r.hwnd, client);
    const USHORT down = KC_VIRTUALKEY | KC_SCANCODE | KC_CTRL;
    EXPECT_EQ(got[0].msg, WM_CHAR);
    EXPECT_EQ(got[0].mp1 & 0xFFFF, down);
    EXPECT_EQ((got[0].mp1 >> 16) & 0xFF, 1u);  // repeat count
    EXPECT_EQ(got[0].mp2 >> 16, VK_LEFT);
    EXPECT_EQ(got[1].mp1 & 0xFFFF, down | KC_KEYUP | KC_PREVDOWN);
    EXPECT_EQ(got[2].msg, WM_BUTTON1DOWN);
    EXPECT_EQ(got[2].mp1, 5u | (7u << 16));
    EXPECT_EQ(got[3].msg, WM_COMMAND);
    EXPECT_EQ(got[3].mp1 & 0xFFFF, 0x123u);
    EXPECT_EQ(got[4].msg, WM_PRESPARAMCHANGED);
    EXPECT_EQ(got[4].mp1, PP_FONTNAMESIZE);
    EXPECT_EQ(got[5].msg, WM_CLOSE);
    char text[32] = {};
    EXPECT_EQ(WinQueryPresParam(client, PP_FONTNAMESIZE, 0, nullptr, sizeof text, text, 0), 12u);
    EXPECT_STREQ(text, "12.Terminus");
    (void)frame;
}

TEST_F(LayerQueue, FocusEventsMoveTheFocus)
{
    HWND client = NULLHANDLE;
    create(&client);
    device.setFocus(true);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    device.setFocus(false);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    std::vector<std::pair<ULONG, ULONG>> focus;
    for (const Received& r : trace)
        if (r.msg == WM_SETFOCUS)
            focus.emplace_back(r.mp1, r.mp2 & 0xFFFF);
    EXPECT_EQ(focus, (std::vector<std::pair<ULONG, ULONG>>{{NULLHANDLE, TRUE}, {NULLHANDLE, FALSE}}));
}

// While a box is open, what was posted is handled (and paints happen)
// before the box returns, but keys, clicks, commands and Close are dropped.
TEST_F(LayerQueue, BoxRunsItsOwnLoop)
{
    HWND client = NULLHANDLE;
    createSized(&client, 80, 32);
    pm::inspect::runUntilIdle(hab);
    std::vector<std::string> events;
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == UM_A) {
            WinPostMsg(hwnd, UM_B, nullptr, nullptr);
            WinInvalidateRect(hwnd, nullptr, FALSE);
            device.pressKey(VK_LEFT);
            device.click(1, 1);
            device.command(5);
            device.closeFrame();
            const ULONG answer = WinMessageBox(HWND_DESKTOP, hwnd, "text", "title", 0, MB_YESNO);
            events.push_back("box returned " + std::to_string(answer));
        } else if (msg == UM_B) {
            events.push_back("posted handled");
        } else if (msg == WM_PAINT) {
            events.push_back("painted");
        } else if (msg == WM_CHAR || msg == WM_BUTTON1DOWN || msg == WM_COMMAND || msg == WM_CLOSE) {
            events.push_back("input " + std::to_string(msg));
        }
        return std::nullopt;
    };
    device.queueBoxAnswer(MBID_NO);
    WinPostMsg(client, UM_A, nullptr, nullptr);
    EXPECT_TRUE(pm::inspect::runUntilIdle(hab));
    EXPECT_EQ(events, (std::vector<std::string>{"posted handled", "painted", "box returned 7"}));
    EXPECT_EQ(device.log(), (std::vector<std::string>{"box title|text|4"}));
}

// A WM_QUIT reached inside a box ends the outer loop, not the box.
TEST_F(LayerQueue, QuitInsideABoxWaitsForTheBox)
{
    HWND client = NULLHANDLE;
    create(&client);
    ULONG answer = 0;
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == UM_A) {
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            answer = WinMessageBox(HWND_DESKTOP, hwnd, "t", "T", 0, MB_OK);
        }
        return std::nullopt;
    };
    WinPostMsg(client, UM_A, nullptr, nullptr);
    EXPECT_FALSE(pm::inspect::runUntilIdle(hab));
    EXPECT_EQ(answer, MBID_OK);
}

// A device that shows nothing and never answers.
class MuteDevice : public pm::Device {
public:
    void beginMessageBox(const pm::MessageBoxRequest&) override {}
    void beginFontDialog(const pm::FontDialogRequest&) override {}
    void beginFileDialog(const pm::FileDialogRequest&) override {}
    void showDialog(HWND) override {}
};

TEST_F(LayerQueue, BoxesFailWhenTheDeviceCannotAnswer)
{
    MuteDevice mute;
    pm::installDevice(&mute);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "T", 0, MB_OK), MBID_ERROR);
    FONTDLG font{};
    EXPECT_EQ(WinFontDlg(HWND_DESKTOP, HWND_DESKTOP, &font), NULLHANDLE);
    EXPECT_EQ(lastError(), PMERR_DIALOG_FAILED);
    FILEDLG file{};
    file.lReturn = DID_OK;  // left by an earlier dialog: no choice of this one
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &file), NULLHANDLE);
    EXPECT_EQ(lastError(), PMERR_DIALOG_FAILED);
    EXPECT_NE(file.lReturn, DID_OK);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 180, nullptr), DID_ERROR);
    EXPECT_EQ(lastError(), PMERR_DIALOG_FAILED);
}

// A device that answers every file dialog with a path longer than the
// record holds, as none of ours does.
class LongPathDevice : public pm::Device {
public:
    void beginFileDialog(const pm::FileDialogRequest&) override
    {
        pm::InputEvent answer;
        answer.kind = pm::InputEvent::Kind::FileAnswer;
        answer.id = DID_OK;
        answer.text = "/" + std::string(CCHMAXPATH, 'x');
        pendingAnswer_ = answer;
    }
};

TEST_F(LayerQueue, FileDialogNeverCutsAPath)
{
    LongPathDevice longPaths;
    pm::installDevice(&longPaths);
    FILEDLG file{};
    std::strcpy(file.szFullFile, "/keep");
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &file), NULLHANDLE);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_NE(file.lReturn, DID_OK);
    EXPECT_STREQ(file.szFullFile, "/keep");
}

TEST_F(LayerQueue, FontDialogFillsTheRecord)
{
    char family[8];
    FONTDLG dlg{};
    dlg.fl = FNTS_FIXEDWIDTHONLY;
    dlg.pszFamilyname = family;
    dlg.usFamilyBufLen = sizeof family;
    dlg.fxPointSize = MAKEFIXED(10, 0);
    device.queueFontAnswer(pm::HeadlessDevice::FontAnswer::Ok, {"Terminus", 12, FATTR_SEL_BOLD});
    ASSERT_NE(WinFontDlg(HWND_DESKTOP, HWND_DESKTOP, &dlg), NULLHANDLE);
    EXPECT_EQ(dlg.lReturn, DID_OK);
    EXPECT_EQ(dlg.fxPointSize, MAKEFIXED(12, 0));
    EXPECT_STREQ(dlg.fAttrs.szFacename, "Terminus");
    EXPECT_EQ(dlg.fAttrs.fsSelection, FATTR_SEL_BOLD);
    EXPECT_EQ(std::strlen(family), 7u);  // cut to its buffer

    device.queueFontAnswer(pm::HeadlessDevice::FontAnswer::Cancel);
    FONTDLG cancelled{};
    ASSERT_NE(WinFontDlg(HWND_DESKTOP, HWND_DESKTOP, &cancelled), NULLHANDLE);
    EXPECT_EQ(cancelled.lReturn, DID_CANCEL);

    device.queueFontAnswer(pm::HeadlessDevice::FontAnswer::Fail);
    FONTDLG failed{};
    EXPECT_EQ(WinFontDlg(HWND_DESKTOP, HWND_DESKTOP, &failed), NULLHANDLE);
    EXPECT_EQ(lastError(), PMERR_DIALOG_FAILED);
}

TEST_F(LayerQueue, FileDialogFillsTheRecord)
{
    FILEDLG dlg{};
    std::strcpy(dlg.szFullFile, "/data/*");
    device.queueFileAnswer(std::string("/data/chosen.bin"));
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &dlg), NULLHANDLE);
    EXPECT_EQ(dlg.lReturn, DID_OK);
    EXPECT_STREQ(dlg.szFullFile, "/data/chosen.bin");

    FILEDLG cancelled{};
    std::strcpy(cancelled.szFullFile, "/keep");
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &cancelled), NULLHANDLE);  // nothing queued: Cancel
    EXPECT_EQ(cancelled.lReturn, DID_CANCEL);
    EXPECT_STREQ(cancelled.szFullFile, "/keep");
}

TEST_F(LayerQueue, ErrorInformationLayoutAndClearing)
{
    EXPECT_EQ(WinGetErrorInfo(hab), nullptr);
    EXPECT_FALSE(WinQueryWindowPos(0x4242, nullptr));
    ERRINFO* info = WinGetErrorInfo(hab);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cbFixedErrInfo, sizeof(ERRINFO));
    EXPECT_EQ(info->idError, PMERR_INVALID_HWND);
    ASSERT_EQ(info->cDetailLevel, 1u);
    const auto* base = reinterpret_cast<const char*>(info);
    ULONG textOffset = 0;
    std::memcpy(&textOffset, base + info->offaoffszMsg, sizeof textOffset);
    EXPECT_GE(textOffset, info->offaoffszMsg + sizeof(ULONG));
    EXPECT_GT(std::strlen(base + textOffset), 0u);
    EXPECT_TRUE(WinFreeErrorInfo(info));
    // Handed out once: the record is clear until the next failure.
    EXPECT_EQ(WinGetErrorInfo(hab), nullptr);
}

TEST_F(LayerQueue, TerminateForgetsEverything)
{
    HWND client = NULLHANDLE;
    create(&client);
    WinPostMsg(client, UM_A, nullptr, nullptr);
    WinTerminate(hab);
    pm::installDevice(&device);
    hab = WinInitialize(0);
    EXPECT_EQ(WinQueryWindow(client, QW_PARENT), NULLHANDLE);
    QMSG q{};
    EXPECT_FALSE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_TRUE(WinRegisterClass(hab, "Test", testProc, 0, 0));
    HWND again = NULLHANDLE;
    EXPECT_NE(create(&again), NULLHANDLE);
}

}  // namespace
