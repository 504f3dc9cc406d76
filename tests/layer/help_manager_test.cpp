// The help manager of the layer: help instances on a library read at their
// creation, the views they answer with, and the help key.
#include "help_format/help_library.h"
#include "tests/support/layer_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HelpManager : public LayerTest {
protected:
    // An instance on `library`, written as a file, with the program's help
    // table or the one named.
    HWND createInstance(const pm::HelpLibrary& library, HELPINIT& init, USHORT table = 300)
    {
        const std::string compiled = pm::formatHelpLibrary(library);
        path_ = writeTestFile("manager.HLP", Bytes(compiled.begin(), compiled.end()));
        return createInstanceOn(path_, init, table);
    }

    HWND createInstanceOn(const std::string& path, HELPINIT& init, USHORT table = 300)
    {
        init = HELPINIT{};
        init.cb = 44;
        init.pszHelpWindowTitle = title_;
        init.pszHelpLibraryName = const_cast<PSZ>(path.c_str());
        init.phtHelpTable = PHELPTABLEFROMID(table);
        return WinCreateHelpInstance(hab, &init);
    }

    ULONG ask(HWND help, ULONG msg, ULONG mp1 = 0)
    {
        return LONGFROMMR(WinSendMsg(help, msg, MPFROMLONG(mp1), nullptr));
    }

    static pm::HelpLibrary twoPanels()
    {
        pm::HelpLibrary library;
        library.panels = {{1000, "Keys", "k"}, {2000, "General", "g"}};
        library.contents = {{1, 2000}};
        return library;
    }

    std::string path_;
    CHAR title_[20] = "Help for Test";
};

TEST_F(HelpManager, ReadsTheLibraryAtCreationAndSaysWhyItCannot)
{
    HELPINIT init;
    HWND help = createInstanceOn(testDirectory() + "/absent.HLP", init);
    EXPECT_NE(help, NULLHANDLE);
    EXPECT_EQ(init.ulReturnCode, HMERR_LIBRARY_NOT_FOUND);
    EXPECT_TRUE(WinDestroyHelpInstance(help));
    EXPECT_FALSE(WinDestroyHelpInstance(help));

    help = createInstanceOn(writeTestFile("foreign.HLP", Bytes{'G', 'I', 'F', '8', '9', 'a'}), init);
    EXPECT_EQ(init.ulReturnCode, HMERR_LIBRARY_FOREIGN);
    WinDestroyHelpInstance(help);
    help = createInstanceOn(writeTestFile("cut.HLP", Bytes{'Q', 'u', 'a', 'r', 'n', 'i', 'x', 'H', 'e', 'l', 'p', ' '}), init);
    EXPECT_EQ(init.ulReturnCode, HMERR_LIBRARY_DAMAGED);
    WinDestroyHelpInstance(help);

    help = createInstance(twoPanels(), init);
    EXPECT_EQ(init.ulReturnCode, 0u);
    EXPECT_EQ(WinCreateHelpInstance(hab, nullptr), NULLHANDLE);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
}

TEST_F(HelpManager, AnswersEachRequestWithTheViewOrWhyNot)
{
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 200, 100);
    ULONG keysPanel = 1000;
    handler = [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == HM_QUERY_KEYS_HELP)
            return MRFROMLONG(keysPanel);
        return std::nullopt;
    };
    HELPINIT init;
    const HWND help = createInstance(twoPanels(), init);
    device.clearLog();

    // Untied, the instance still shows its library, but knows no window.
    EXPECT_EQ(ask(help, HM_KEYS_HELP), HMERR_NO_FRAME_ASSOCIATED);
    EXPECT_EQ(ask(help, HM_EXT_HELP), HMERR_NO_FRAME_ASSOCIATED);
    ASSERT_TRUE(WinAssociateHelpInstance(help, frame));

    EXPECT_EQ(ask(help, HM_HELP_CONTENTS), 0u);
    EXPECT_EQ(ask(help, HM_HELP_INDEX), HMERR_NO_INDEX);
    EXPECT_EQ(ask(help, HM_KEYS_HELP), 0u);
    keysPanel = 0;
    EXPECT_EQ(ask(help, HM_KEYS_HELP), HMERR_NO_KEYS_HELP);
    keysPanel = 1234;
    EXPECT_EQ(ask(help, HM_KEYS_HELP), HMERR_PANEL_NOT_FOUND);
    EXPECT_EQ(ask(help, HM_DISPLAY_HELP, 2000), 0u);
    EXPECT_EQ(ask(help, HM_DISPLAY_HELP, 1234), HMERR_PANEL_NOT_FOUND);
    EXPECT_EQ(ask(help, HM_DISPLAY_HELP, 0), 0u);
    // The program's help table names panel 2000 for window id 1 only.
    EXPECT_EQ(ask(help, HM_EXT_HELP), HMERR_NO_EXT_HELP);
    EXPECT_EQ(device.log(), (std::vector<std::string>{"help contents", "help panel 1000 Keys",
                                                       "help panel 2000 General", "help using"}));
    HWND mainClient = NULLHANDLE;
    ULONG flags = FCF_TITLEBAR;
    const HWND mainFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Test", "Main", 0, NULLHANDLE, 1, &mainClient);
    ASSERT_TRUE(WinAssociateHelpInstance(help, mainFrame));
    device.clearLog();
    EXPECT_EQ(ask(help, HM_EXT_HELP), 0u);
    EXPECT_EQ(device.log(), std::vector<std::string>{"help panel 2000 General"});
    // The help window serves the frame it is tied to now.
    ASSERT_EQ(device.requests().help.size(), 1u);
    EXPECT_EQ(device.requests().help[0].owner, mainFrame);
    EXPECT_EQ(device.requests().help[0].panel.id, 2000);

    // A table the program does not carry: the instance works, without
    // extended help.
    HELPINIT noTable;
    const HWND untabled = createInstance(twoPanels(), noTable, 301);
    EXPECT_EQ(noTable.ulReturnCode, 0u);
    ASSERT_TRUE(WinAssociateHelpInstance(untabled, mainFrame));
    EXPECT_EQ(ask(untabled, HM_EXT_HELP), HMERR_HELPTABLE_NOT_FOUND);

    pm::HelpLibrary empty;
    empty.panels = {{5, "Only", "x"}};
    HELPINIT other;
    const HWND bare = createInstance(empty, other);
    EXPECT_EQ(ask(bare, HM_HELP_CONTENTS), HMERR_NO_CONTENTS);
}

TEST_F(HelpManager, TheHelpKeyIsWmHelpOnlyWhileAnInstanceServesTheFrame)
{
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 200, 100);
    HELPINIT init;
    const HWND help = createInstance(twoPanels(), init);
    auto pressF1 = [&] {
        trace.clear();
        device.pressKey(VK_F1);
        pm::inspect::runUntilIdle(hab);
        return deliveries({WM_HELP, WM_CHAR});
    };
    using Seen = std::vector<std::pair<ULONG, Delivery>>;
    EXPECT_EQ(pressF1(), (Seen{{WM_CHAR, Dispatched}, {WM_CHAR, Dispatched}}));
    ASSERT_TRUE(WinAssociateHelpInstance(help, frame));
    // One WM_HELP for the press; the release is no key either.
    EXPECT_EQ(pressF1(), (Seen{{WM_HELP, Dispatched}}));
    // The frame itself may have the focus: still its client's help.
    WinSetFocus(HWND_DESKTOP, frame);
    EXPECT_EQ(pressF1(), (Seen{{WM_HELP, Dispatched}}));
    WinSetFocus(HWND_DESKTOP, client);
    ASSERT_TRUE(WinAssociateHelpInstance(NULLHANDLE, frame));
    EXPECT_EQ(pressF1(), (Seen{{WM_CHAR, Dispatched}, {WM_CHAR, Dispatched}}));

    // A destroyed instance serves nothing, and ties nothing any more.
    ASSERT_TRUE(WinAssociateHelpInstance(help, frame));
    ASSERT_TRUE(WinDestroyHelpInstance(help));
    EXPECT_EQ(pressF1(), (Seen{{WM_CHAR, Dispatched}, {WM_CHAR, Dispatched}}));
    EXPECT_FALSE(WinAssociateHelpInstance(help, frame));
    EXPECT_FALSE(WinAssociateHelpInstance(NULLHANDLE, client));
}

}  // namespace
