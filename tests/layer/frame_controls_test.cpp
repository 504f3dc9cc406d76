// A frame's controls: the decoration each adds, the scroll bar's messages and
// what the user does with it, the status line, and the menu's item states.
//
// Index: the decoration of each set of controls; finding and removing the
// controls; the scroll bar; the status line; menu item states.
#include "tests/support/layer_fixture.h"

#include <array>

namespace {

class LayerFrameControls : public LayerTest {
protected:
    // A visible frame with the given controls around a client of cx x cy.
    HWND createWith(ULONG controls, HWND* client, LONG cx = 160, LONG cy = 68)
    {
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER | controls;
        const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Test", "T", 0, NULLHANDLE, 1, client);
        EXPECT_NE(frame, NULLHANDLE);
        RECTL r{0, 0, cx, cy};
        WinCalcFrameRect(frame, &r, FALSE);
        WinSetWindowPos(frame, HWND_TOP, 10, 10, r.xRight - r.xLeft, r.yTop - r.yBottom,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        pm::inspect::runUntilIdle(hab);
        trace.clear();
        return frame;
    }

    static SWP position(HWND hwnd)
    {
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
        return swp;
    }

    // The WM_VSCROLL messages the client received as (position, command).
    std::vector<std::pair<SHORT, USHORT>> scrolls() const
    {
        std::vector<std::pair<SHORT, USHORT>> out;
        for (const Received& r : trace)
            if (r.msg == WM_VSCROLL && r.how == Dispatched) {
                EXPECT_EQ(r.mp1, FID_VERTSCROLL);
                out.emplace_back(static_cast<SHORT>(r.mp2 & 0xFFFF), static_cast<USHORT>(r.mp2 >> 16));
            }
        return out;
    }
};

// Each control adds its size on its side of the client; a frame asking for
// none keeps exactly the decoration it had, and the client sits above the
// status line. The user's sizing of the client comes back whole.
TEST_F(LayerFrameControls, EachControlAddsItsSizeToTheDecoration)
{
    const pm::FrameDecoration d = device.decoration();
    const struct {
        ULONG controls;
        LONG cx, cy, clientY;
    } cases[] = {
        {0, 160 + 2 * d.border, 68 + 2 * d.border + d.titleBar + d.menu, d.border},
        {FCF_VERTSCROLL, 160 + 2 * d.border + d.vertScroll, 68 + 2 * d.border + d.titleBar + d.menu, d.border},
        {FCF_STATUSLINE, 160 + 2 * d.border, 68 + 2 * d.border + d.titleBar + d.menu + d.statusLine,
         d.border + d.statusLine},
        {FCF_VERTSCROLL | FCF_STATUSLINE, 160 + 2 * d.border + d.vertScroll,
         68 + 2 * d.border + d.titleBar + d.menu + d.statusLine, d.border + d.statusLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("controls " + std::to_string(c.controls));
        HWND client = NULLHANDLE;
        const HWND frame = createWith(c.controls, &client);
        EXPECT_EQ(position(frame).cx, c.cx);
        EXPECT_EQ(position(frame).cy, c.cy);
        EXPECT_EQ(position(client).cx, 160);
        EXPECT_EQ(position(client).cy, 68);
        EXPECT_EQ(position(client).y, c.clientY);
        // The frame back to its client, and the user's size through the device.
        RECTL r{0, 0, c.cx, c.cy};
        WinCalcFrameRect(frame, &r, TRUE);
        EXPECT_EQ(r.xRight - r.xLeft, 160);
        EXPECT_EQ(r.yTop - r.yBottom, 68);
        device.sizeClientTo(200, 100);
        pm::inspect::runUntilIdle(hab);
        EXPECT_EQ(position(client).cx, 200);
        EXPECT_EQ(position(client).cy, 100);
        WinDestroyWindow(frame);
    }
}

TEST_F(LayerFrameControls, ControlsAreFoundByIdAndGoWithTheirFrame)
{
    HWND client = NULLHANDLE;
    const HWND plain = createWith(0, &client);
    EXPECT_EQ(WinWindowFromID(plain, FID_VERTSCROLL), NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(plain, FID_STATUSLINE), NULLHANDLE);
    EXPECT_EQ(device.scrollBar(), nullptr);
    EXPECT_EQ(device.statusLine(), nullptr);

    const HWND frame = createWith(FCF_VERTSCROLL | FCF_STATUSLINE | FCF_MENU, &client);
    const HWND bar = WinWindowFromID(frame, FID_VERTSCROLL);
    const HWND line = WinWindowFromID(frame, FID_STATUSLINE);
    const HWND menu = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(bar, NULLHANDLE);
    ASSERT_NE(line, NULLHANDLE);
    ASSERT_NE(menu, NULLHANDLE);
    EXPECT_EQ(WinQueryWindow(bar, QW_PARENT), frame);
    char name[8];
    WinQueryClassName(bar, sizeof name, name);
    EXPECT_STREQ(name, WC_SCROLLBAR);
    ASSERT_NE(device.scrollBar(), nullptr);
    ASSERT_NE(device.statusLine(), nullptr);

    EXPECT_FALSE(WinDestroyWindow(bar));  // only with the frame
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    WinPostMsg(bar, SBM_SETPOS, MPFROMSHORT(1), nullptr);
    EXPECT_TRUE(WinDestroyWindow(frame));
    for (const HWND gone : {bar, line, menu})
        EXPECT_EQ(WinSendMsg(gone, WM_NULL, nullptr, nullptr), nullptr);
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
    EXPECT_TRUE(pm::inspect::runUntilIdle(hab));  // the posted message went with it
}

// The position stays within the range, whichever way round the range is
// given, and the device shows what the bar holds.
TEST_F(LayerFrameControls, ScrollBarKeepsItsPositionInItsRange)
{
    HWND client = NULLHANDLE;
    const HWND frame = createWith(FCF_VERTSCROLL, &client);
    const HWND bar = WinWindowFromID(frame, FID_VERTSCROLL);
    const auto query = [&] { return static_cast<SHORT>(LONGFROMMR(WinSendMsg(bar, SBM_QUERYPOS, nullptr, nullptr))); };
    const auto shown = [&] {
        const pm::ScrollBarState& s = *device.scrollBar();
        return std::array<LONG, 5>{s.first, s.last, s.position, s.visible, s.total};
    };
    EXPECT_EQ(shown(), (std::array<LONG, 5>{0, 0, 0, 0, 0}));

    EXPECT_TRUE(LONGFROMMR(WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(40), MPFROM2SHORT(0, 100))));
    EXPECT_EQ(query(), 40);
    WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(static_cast<USHORT>(-5)), nullptr);
    EXPECT_EQ(query(), 0);
    WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(32767), nullptr);
    EXPECT_EQ(query(), 100);
    WinSendMsg(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(25, 125), nullptr);
    EXPECT_EQ(shown(), (std::array<LONG, 5>{0, 100, 100, 25, 125}));

    // A range given the other way round, and negative positions.
    WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(-20)),
               MPFROM2SHORT(static_cast<USHORT>(10), static_cast<USHORT>(-10)));
    EXPECT_EQ(query(), -10);
    EXPECT_EQ(shown(), (std::array<LONG, 5>{-10, 10, -10, 25, 125}));
}

// What the user does reaches the client in order, each action ended by
// SB_ENDSCROLL. A line or page step leaves the position to the program; a
// drag moves it to where the slider is held, within the range, and the
// client finds it there when it asks.
TEST_F(LayerFrameControls, UserActionsBecomeVScrollInOrder)
{
    HWND client = NULLHANDLE;
    const HWND frame = createWith(FCF_VERTSCROLL, &client);
    const HWND bar = WinWindowFromID(frame, FID_VERTSCROLL);
    WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(10), MPFROM2SHORT(0, 50));
    std::vector<SHORT> queried;
    handler = [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_VSCROLL)
            queried.push_back(static_cast<SHORT>(LONGFROMMR(WinSendMsg(bar, SBM_QUERYPOS, nullptr, nullptr))));
        return std::nullopt;
    };
    using Scrolls = std::vector<std::pair<SHORT, USHORT>>;

    device.scroll(SB_LINEDOWN);
    device.scroll(SB_PAGEUP);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(scrolls(), (Scrolls{{10, SB_LINEDOWN}, {10, SB_ENDSCROLL}, {10, SB_PAGEUP}, {10, SB_ENDSCROLL}}));

    trace.clear();
    queried.clear();
    device.dragSlider({12, 30, 80});
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(scrolls(), (Scrolls{{12, SB_SLIDERTRACK},
                                  {30, SB_SLIDERTRACK},
                                  {50, SB_SLIDERTRACK},
                                  {50, SB_SLIDERPOSITION},
                                  {50, SB_ENDSCROLL}}));
    EXPECT_EQ(queried, (std::vector<SHORT>{12, 30, 50, 50, 50}));
    EXPECT_EQ(device.scrollBar()->position, 50);  // put back inside the range

    // Application-modal: nothing reaches the client while a box is open.
    trace.clear();
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == UM_A) {
            device.scroll(SB_LINEUP);
            WinMessageBox(HWND_DESKTOP, hwnd, "text", "title", 0, MB_OK);
        }
        return std::nullopt;
    };
    WinPostMsg(client, UM_A, nullptr, nullptr);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(scrolls(), Scrolls{});
}

TEST_F(LayerFrameControls, StatusLineFieldsAreNamedOnceAndFilledByText)
{
    HWND client = NULLHANDLE;
    const HWND frame = createWith(FCF_STATUSLINE, &client);
    const HWND line = WinWindowFromID(frame, FID_STATUSLINE);
    const auto send = [&](ULONG msg, USHORT id, USHORT width, const char* text) {
        return LONGFROMMR(WinSendMsg(line, msg, MPFROM2SHORT(id, width), MPFROMP(text)));
    };
    EXPECT_TRUE(send(SLM_ADDFIELD, 1, 20, "offset"));
    EXPECT_TRUE(send(SLM_ADDFIELD, 2, 0, "mode"));
    EXPECT_FALSE(send(SLM_ADDFIELD, 1, 0, "again"));  // an id once only
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(send(SLM_ADDFIELD, 3, 0, nullptr));
    EXPECT_TRUE(send(SLM_SETFIELDTEXT, 2, 0, "INS"));
    EXPECT_TRUE(send(SLM_SETFIELDTEXT, 1, 0, "1F3A \x84"));
    EXPECT_TRUE(send(SLM_SETFIELDTEXT, 2, 0, nullptr));
    EXPECT_FALSE(send(SLM_SETFIELDTEXT, 9, 0, "x"));

    const std::vector<pm::StatusField>& fields = *device.statusLine();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].id, 1);
    EXPECT_EQ(fields[0].name, "offset");
    EXPECT_EQ(fields[0].width, 20);
    EXPECT_EQ(fields[0].text, "1F3A \x84");
    EXPECT_EQ(fields[1].name, "mode");
    EXPECT_EQ(fields[1].width, 0);
    EXPECT_EQ(fields[1].text, "");
}

// Check marks and disabled items, set through the menu window and read
// back; a disabled item cannot be chosen, and a device that still reports
// it reaches nobody. Disabling a bar item disables what is under it.
TEST_F(LayerFrameControls, MenuItemsAreCheckedAndDisabled)
{
    HWND client = NULLHANDLE;
    const HWND frame = createWith(FCF_MENU, &client);
    const HWND menu = WinWindowFromID(frame, FID_MENU);
    constexpr USHORT ASCII_TABLE = 210;
    const USHORT options = device.menu()[2].id;
    const auto attributes = [&](USHORT id) {
        return LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                     MPFROMSHORT(MIA_CHECKED | MIA_DISABLED)));
    };
    const auto commands = [&] {
        pm::inspect::runUntilIdle(hab);
        const int n = count(WM_COMMAND, Dispatched);
        trace.clear();
        return n;
    };

    EXPECT_EQ(attributes(ASCII_TABLE), 0u);
    EXPECT_TRUE(WinCheckMenuItem(menu, ASCII_TABLE, TRUE));
    EXPECT_EQ(attributes(ASCII_TABLE), MIA_CHECKED);
    EXPECT_TRUE(device.menu()[2].submenu[1].checked);
    ASSERT_TRUE(device.chooseMenuItem("Options", "ASCII Table"));
    EXPECT_EQ(commands(), 1);
    EXPECT_EQ(attributes(ASCII_TABLE), MIA_CHECKED);  // choosing it changes no mark

    EXPECT_TRUE(WinEnableMenuItem(menu, ASCII_TABLE, FALSE));
    EXPECT_EQ(attributes(ASCII_TABLE), MIA_CHECKED | MIA_DISABLED);
    EXPECT_FALSE(device.chooseMenuItem("Options", "ASCII Table"));
    device.command(ASCII_TABLE);
    EXPECT_EQ(commands(), 0);
    WinEnableMenuItem(menu, ASCII_TABLE, TRUE);
    WinCheckMenuItem(menu, ASCII_TABLE, FALSE);
    EXPECT_EQ(attributes(ASCII_TABLE), 0u);
    device.command(ASCII_TABLE);
    EXPECT_EQ(commands(), 1);

    WinEnableMenuItem(menu, options, FALSE);
    EXPECT_TRUE(device.menu()[2].disabled);
    device.command(ASCII_TABLE);
    EXPECT_EQ(commands(), 0);
    device.command(0x4321);  // no item of the menu: a command as before
    EXPECT_EQ(commands(), 1);

    EXPECT_FALSE(WinCheckMenuItem(menu, 0x4321, TRUE));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
}

}  // namespace
