// Resources and dialogs: the frame's menu and icon from the program's
// resources, and dialogs from templates run modally by WinDlgBox.
#include "tests/support/layer_fixture.h"

#include <algorithm>
#include <set>

namespace {

constexpr ULONG ABOUT = 180;  // the program's one dialog template
constexpr ULONG VERSION_ITEM = 190;

// WinDlgBox takes a plain function, so the static dialogProc reaches the running test through a
// shared pointer. A test sets dialogHandler, queues the user's answer on the device and calls
// run(), which returns only when the dialog has ended; it then checks the result, the recorded
// messages and the device log.
class LayerDialogs : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // Each test has its own fixture object, so the pointer must be set again before a dialog
        // runs, or dialogProc would use the previous test's object.
        dialogs() = this;
    }

    // The dialog procedure: records what it gets, lets a test step in, and
    // leaves the rest to default processing.
    static MRESULT dialogProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        LayerDialogs* self = dialogs();
        // Recorded ahead of the handler, so messages the handler answers itself are in the list
        // too.
        self->dialogMessages.push_back(msg);
        if (msg == WM_INITDLG)
            self->logAtInit = self->device.log().size();
        // An empty optional passes the message on to default processing; one holding nullptr is an
        // answer of zero and stops here.
        if (self->dialogHandler)
            if (std::optional<MRESULT> result = self->dialogHandler(dialog, msg, mp1, mp2))
                return *result;
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }

    // Returns a reference so that SetUp can assign through it.
    static LayerDialogs*& dialogs()
    {
        static LayerDialogs* test = nullptr;
        return test;
    }

    ULONG run(HWND owner = NULLHANDLE, ULONG id = ABOUT)
    {
        return WinDlgBox(HWND_DESKTOP, owner, dialogProc, NULLHANDLE, id, nullptr);
    }

    Handler dialogHandler;
    std::vector<ULONG> dialogMessages;
    std::size_t logAtInit = 0;
};

TEST_F(LayerDialogs, FrameTakesItsMenuAndIconFromTheResources)
{
    HWND client = NULLHANDLE;
    ULONG flags = FCF_TITLEBAR | FCF_MENU | FCF_ICON;
    ASSERT_NE(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Test", "T", 0, NULLHANDLE, 1, &client), NULLHANDLE);

    const std::vector<pm::MenuItem>& bar = device.menu();
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[0].text, "~File");
    // The separator takes a place of its own in the submenu, so the indexes below count it.
    ASSERT_EQ(bar[0].submenu.size(), 6u);
    EXPECT_TRUE(bar[0].submenu[4].separator);
    EXPECT_TRUE(bar[0].submenu[4].disabled);
    EXPECT_EQ(bar[0].submenu[4].id, 0xFFFF);
    EXPECT_EQ(bar[0].submenu[2].text, "~Save\tF2, Ctrl+S");

    // Choosing an item is a WM_COMMAND for the client.
    ASSERT_TRUE(device.chooseMenuItem("OPTIONS", "ascii table"));
    // The choice only queues the command; the client gets it when the queue is run.
    pm::inspect::runUntilIdle(hab);
    ASSERT_EQ(count(WM_COMMAND, Dispatched), 1);
    // The count asserted above guarantees a match, so the iterator can be dereferenced.
    const auto command = std::find_if(trace.begin(), trace.end(), [](const Received& r) { return r.msg == WM_COMMAND; });
    EXPECT_EQ(command->hwnd, client);
    EXPECT_EQ(command->mp1, 210u);
    EXPECT_FALSE(device.chooseMenuItem("File", "Save F2"));  // the key name is not part of the item
    EXPECT_FALSE(device.chooseMenuItem("Help", "About Quarnix"));

    // Transparent around the page, opaque inside it, in few colours.
    const pm::IconImage* icon = device.icon();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->width, 32);
    ASSERT_EQ(icon->height, 32);
    EXPECT_EQ(icon->hotspot.x, 16);
    EXPECT_EQ(icon->hotspot.y, 16);
    EXPECT_EQ(icon->pixels[0] >> 24, 0u);
    // Pixels lie row by row with alpha in the top byte: row 16, column 16 of a 32-wide image is
    // index 528.
    EXPECT_EQ(icon->pixels[16 * 32 + 16] >> 24, 0xFFu);
    const std::set<std::uint32_t> colours(icon->pixels.begin(), icon->pixels.end());
    EXPECT_GE(colours.size(), 5u);
    EXPECT_LE(colours.size(), 17u);  // sixteen colours and transparency
}

TEST_F(LayerDialogs, FrameWithoutItsResourcesIsNotCreated)
{
    HWND client = NULLHANDLE;
    // One resource is asked for at a time, so each missing one must fail the creation by itself.
    for (ULONG flags : {FCF_MENU, FCF_ICON}) {
        ULONG asked = FCF_TITLEBAR | flags;
        EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &asked, "Test", "T", 0, NULLHANDLE, 77, &client), NULLHANDLE);
        EXPECT_EQ(lastError(), PMERR_RESOURCE_NOT_FOUND);
        // The client sees no WM_CREATE, so it has nothing to undo.
        EXPECT_EQ(count(WM_CREATE, Sent), 0);
    }
}

TEST_F(LayerDialogs, HelpTableIsTenLittleEndianBytes)
{
    const RESOURCE* end = programResources.entries + programResources.count;
    const RESOURCE* table = std::find_if(programResources.entries, end, [](const RESOURCE& r) {
        return r.type == RT_HELPTABLE && r.id == 300;
    });
    // Stops the test before the end pointer could be dereferenced.
    ASSERT_NE(table, end);
    const auto* bytes = static_cast<const BYTE*>(table->data);
    // Comparing whole vectors checks the length as well as the byte order.
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + table->bytes),
              (std::vector<BYTE>{0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xD0, 0x07, 0x00, 0x00}));
}

// WM_INITDLG comes before the dialog is shown, so the texts it sets are the
// ones shown; the dialog's windows are gone once WinDlgBox returns.
TEST_F(LayerDialogs, InitialisesShowsAndEndsWithTheButton)
{
    // Both handles are kept beyond the run, to check afterwards that they no longer name windows.
    HWND dialog = NULLHANDLE;
    HWND version = NULLHANDLE;
    dialogHandler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_INITDLG) {
            dialog = hwnd;
            version = WinWindowFromID(hwnd, VERSION_ITEM);
            WinSetWindowText(hwnd, "Title");
            WinSetWindowText(version, "Version 2");
        }
        return std::nullopt;
    };
    // Queued before run(), which does not return until the dialog has ended.
    device.queueAnswer({pm::HeadlessDevice::Answer::Kind::Button, DID_OK});
    EXPECT_EQ(run(), static_cast<ULONG>(DID_OK));

    // The device had logged nothing when WM_INITDLG arrived.
    EXPECT_EQ(logAtInit, 0u);
    const auto& shown = device.requests().dialogs;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.title, "Title");
    const auto& controls = shown[0].request.controls;
    const auto versionControl = std::find_if(controls.begin(), controls.end(),
                                             [](const pm::DialogControl& c) { return c.id == VERSION_ITEM; });
    ASSERT_NE(versionControl, controls.end());
    EXPECT_EQ(versionControl->text, "Version 2");
    EXPECT_EQ(shown[0].answer.kind, pm::InputEvent::Kind::Command);
    EXPECT_EQ(device.log().back(), "dialog 180 ended 1");
    EXPECT_EQ(WinQueryWindow(version, QW_PARENT), NULLHANDLE);
    CHAR text[8];
    EXPECT_EQ(WinQueryWindowText(dialog, sizeof text, text), 0);
    EXPECT_EQ(dialogMessages.front(), WM_INITDLG);
    // The procedure is still called while the window is torn down, so whatever a handler captures
    // must outlive run().
    EXPECT_EQ(dialogMessages.back(), WM_DESTROY);
}

struct EndCase {
    const char* name;
    // Empty when the user does nothing and the device has to fall back on the default button.
    std::optional<pm::HeadlessDevice::Answer> answer;
    ULONG result;
    ULONG lastMessage;  // what reached the dialog procedure from the user
};

// Found by GoogleTest through argument-dependent lookup; failures then show the case's name.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DialogEnds : public LayerDialogs, public testing::WithParamInterface<EndCase> {};

TEST_P(DialogEnds, DefaultProcessingEndsTheDialog)
{
    const EndCase& c = GetParam();
    if (c.answer)
        device.queueAnswer(*c.answer);
    EXPECT_EQ(run(), c.result);
    // Looks for the message anywhere in the list, since others such as WM_DESTROY follow it.
    EXPECT_NE(std::find(dialogMessages.begin(), dialogMessages.end(), c.lastMessage), dialogMessages.end());
}

using Kind = pm::HeadlessDevice::Answer::Kind;
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ways, DialogEnds,
    testing::Values(EndCase{"okButton", pm::HeadlessDevice::Answer{Kind::Button, 1}, 1, WM_COMMAND},
                    EndCase{"escape", pm::HeadlessDevice::Answer{Kind::Escape, 0}, DID_CANCEL, WM_CHAR},
                    EndCase{"systemMenuClose", pm::HeadlessDevice::Answer{Kind::Close, 0}, DID_CANCEL, WM_CLOSE},
                    EndCase{"nobodyAnswersDefaultButton", std::nullopt, 1, WM_COMMAND}),
    [](const testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

TEST_F(LayerDialogs, ProcedureChoosesTheResult)
{
    // Dismissed with its own value on OK; dismissed inside WM_INITDLG, the
    // dialog is never shown.
    dialogHandler = [](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        // Answering here keeps default processing from ending the dialog with the button's id, so
        // 42 is the result and not 1.
        if (msg == WM_COMMAND) {
            WinDismissDlg(hwnd, 42);
            return nullptr;
        }
        return std::nullopt;
    };
    EXPECT_EQ(run(), 42u);
    // Drops the first dialog's entries, as the log is compared whole below.
    device.clearLog();
    dialogHandler = [](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_INITDLG)
            WinDismissDlg(hwnd, 7);
        return std::nullopt;
    };
    EXPECT_EQ(run(), 7u);
    EXPECT_EQ(device.log(), (std::vector<std::string>{"dialog 180 ended 7 (default)"}));
}

TEST_F(LayerDialogs, FailureIsDidErrorWithErrorInformation)
{
    EXPECT_EQ(run(NULLHANDLE, 999), DID_ERROR);
    EXPECT_EQ(lastError(), PMERR_RESOURCE_NOT_FOUND);
    device.queueAnswer({Kind::Fail, 0});
    EXPECT_EQ(run(), DID_ERROR);
    EXPECT_EQ(lastError(), PMERR_DIALOG_FAILED);
    // Both failures come before WM_INITDLG, so the procedure is never called.
    EXPECT_TRUE(dialogMessages.empty());
    // Only the second run left an entry: the missing template failed before the device was asked.
    EXPECT_EQ(device.log(), (std::vector<std::string>{"dialog 180 fail"}));
}

// A message posted to the owner before the dialog opens is handled while it
// is open; input to the owner is not.
TEST_F(LayerDialogs, PostedMessagesRunWhileTheDialogIsOpen)
{
    HWND client = NULLHANDLE;
    createSized(&client, 100, 100);
    bool openWhenHandled = false;
    handler = [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        // The state is sampled while the message is being handled; after run() the box would
        // already be closed.
        if (msg == UM_A)
            openWhenHandled = device.boxOpen();
        return std::nullopt;
    };
    // Nothing runs the queue between here and run(), so the message is still waiting when the
    // dialog opens.
    WinPostMsg(client, UM_A, nullptr, nullptr);
    dialogHandler = [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_INITDLG)
            device.pressKey(VK_F2);
        return std::nullopt;
    };
    // The client is the owner, and with no answer queued the default button ends the dialog.
    run(client);
    EXPECT_TRUE(openWhenHandled);
    EXPECT_EQ(count(WM_CHAR, Dispatched), 0);
}

}  // namespace
