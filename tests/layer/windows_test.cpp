// Standard windows, their geometry and focus, presentation parameters and
// the cursor.
//
// Index: creation and destruction; WM_SIZE and the invalidation a new size
// brings; frame rectangles, stored positions, maximize and restore; focus
// and the user's resizing; the frame limits and a surface that cannot be
// allocated; system values; the font presentation parameter; the cursor.
#include "tests/support/layer_fixture.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

// Allocations of `refuseFrom` bytes or more fail while it is not 0: this
// program links with -Wl,--wrap=_Znwm so that a test can refuse a surface.
namespace {
std::size_t refuseFrom = 0;
}  // namespace

extern "C" void* __real__Znwm(std::size_t bytes);
extern "C" void* __wrap__Znwm(std::size_t bytes)
{
    if (refuseFrom != 0 && bytes >= refuseFrom)
        throw std::bad_alloc();
    return __real__Znwm(bytes);
}

namespace {

using Table = std::vector<std::pair<ULONG, Delivery>>;

class LayerWindows : public LayerTest {
protected:
    // WM_SIZE messages as (old cx, old cy, new cx, new cy).
    std::vector<std::array<ULONG, 4>> sizes() const
    {
        std::vector<std::array<ULONG, 4>> out;
        for (const Received& r : trace)
            if (r.msg == WM_SIZE)
                out.push_back({r.mp1 & 0xFFFF, r.mp1 >> 16, r.mp2 & 0xFFFF, r.mp2 >> 16});
        return out;
    }

    static SWP position(HWND hwnd)
    {
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
        return swp;
    }
};

TEST_F(LayerWindows, CreationDeliversCreateAndLinksFrameAndClient)
{
    HWND clientInCreate = NULLHANDLE;
    HWND parentInCreate = NULLHANDLE;
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_CREATE) {
            clientInCreate = hwnd;
            parentInCreate = WinQueryWindow(hwnd, QW_PARENT);
        }
        return std::nullopt;
    };
    HWND client = NULLHANDLE;
    const HWND frame = create(&client, "Test", "First");
    ASSERT_NE(frame, NULLHANDLE);
    EXPECT_EQ(clientInCreate, client);
    EXPECT_EQ(parentInCreate, frame);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), HWND_DESKTOP);
    char buffer[8];
    EXPECT_EQ(WinQueryClassName(client, sizeof buffer, buffer), 4);
    EXPECT_STREQ(buffer, "Test");
    EXPECT_EQ(WinQueryWindowText(frame, 4, buffer), 3);  // cut to the buffer
    EXPECT_STREQ(buffer, "Fir");
    EXPECT_TRUE(WinSetWindowText(frame, "Second"));
    EXPECT_EQ(device.log(), (std::vector<std::string>{"title Second"}));
    EXPECT_EQ(device.currentFrame(), frame);

    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, nullptr, "Nope", "", 0, 0, 0, &client), NULLHANDLE);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
}

TEST_F(LayerWindows, DestroySendsDestroyThenRemovesBoth)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    WinPostMsg(client, UM_A, nullptr, nullptr);
    ASSERT_TRUE(WinDestroyWindow(frame));
    EXPECT_EQ(deliveries({WM_DESTROY}), (Table{{WM_DESTROY, Sent}}));
    EXPECT_EQ(WinQueryWindow(client, QW_PARENT), NULLHANDLE);
    EXPECT_EQ(device.currentFrame(), NULLHANDLE);
    trace.clear();
    pm::inspect::runUntilIdle(hab);
    EXPECT_TRUE(trace.empty());  // the message posted to it is gone too
}

// The client is the frame less its decoration (border 4, title bar 20 and
// menu 20 on the headless device); only a changed client size is told.
TEST_F(LayerWindows, SizeIsSentOnlyWhenTheClientSizeChanges)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    WinSetWindowPos(frame, HWND_TOP, 10, 20, 300, 200, SWP_SIZE | SWP_MOVE);
    WinSetWindowPos(frame, HWND_TOP, 50, 60, 0, 0, SWP_MOVE);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 300, 200, SWP_SIZE);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    EXPECT_EQ(sizes(), (std::vector<std::array<ULONG, 4>>{{0, 0, 292, 152}, {292, 152, 0, 0}, {0, 0, 292, 152}}));
    const SWP swp = position(client);
    EXPECT_EQ(swp.cx, 292);
    EXPECT_EQ(swp.cy, 152);
    const SWP f = position(frame);
    EXPECT_EQ(f.x, 50);
    EXPECT_EQ(f.y, 60);
}

// A class with CS_SIZEREDRAW repaints everything on a size change; another
// class only what a larger client uncovers.
TEST_F(LayerWindows, SizeChangeInvalidation)
{
    struct Case {
        const char* cls;
        LONG cx, cy;
        RECTL expected;
    };
    for (const Case& c : {Case{"Redraw", 60, 40, {0, 0, 60, 40}}, Case{"Test", 60, 40, {0, 0, 60, 40}},
                          Case{"Redraw", 20, 20, {0, 0, 20, 20}}, Case{"Test", 20, 20, {0, 0, 0, 0}},
                          Case{"Test", 30, 50, {0, 32, 30, 50}}}) {
        SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.cx) + "x" + std::to_string(c.cy));
        HWND client = NULLHANDLE;
        const HWND frame = createSized(&client, 30, 32, c.cls);
        RECTL seen{};
        WinEndPaint(WinBeginPaint(client, NULLHANDLE, &seen));  // start valid
        RECTL r{0, 0, c.cx, c.cy};
        WinCalcFrameRect(frame, &r, FALSE);
        WinSetWindowPos(frame, HWND_TOP, 0, 0, r.xRight - r.xLeft, r.yTop - r.yBottom, SWP_SIZE);
        WinEndPaint(WinBeginPaint(client, NULLHANDLE, &seen));
        EXPECT_EQ(std::vector<LONG>({seen.xLeft, seen.yBottom, seen.xRight, seen.yTop}),
                  std::vector<LONG>({c.expected.xLeft, c.expected.yBottom, c.expected.xRight, c.expected.yTop}));
        WinDestroyWindow(frame);
    }
}

TEST_F(LayerWindows, CalcFrameRectBothWays)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    RECTL r{0, 0, 592, 420};
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
    EXPECT_EQ(std::vector<LONG>({r.xLeft, r.yBottom, r.xRight, r.yTop}), std::vector<LONG>({-4, -4, 596, 464}));
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, TRUE));
    EXPECT_EQ(std::vector<LONG>({r.xLeft, r.yBottom, r.xRight, r.yTop}), std::vector<LONG>({0, 0, 592, 420}));
    EXPECT_FALSE(WinCalcFrameRect(client, &r, FALSE));
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
}

// A stored position record handed back unchanged restores the frame: its
// rectangle, visibility and state.
TEST_F(LayerWindows, StoredPositionRoundTrips)
{
    HWND client = NULLHANDLE;
    const HWND frame = create(&client);
    EXPECT_EQ(position(frame).fl, SWP_SIZE | SWP_MOVE | SWP_ZORDER);  // hidden
    WinSetWindowPos(frame, HWND_TOP, 30, 40, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    const SWP visible = position(frame);
    EXPECT_EQ(visible.fl, 0x8Fu);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    const SWP minimized = position(frame);
    EXPECT_EQ(minimized.fl, 0x8Fu | SWP_MINIMIZE);
    EXPECT_EQ(std::vector<LONG>({minimized.x, minimized.y, minimized.cx, minimized.cy}),
              std::vector<LONG>({30, 40, 400, 300}));

    for (const SWP& stored : {visible, minimized}) {
        HWND otherClient = NULLHANDLE;
        const HWND other = create(&otherClient);
        WinSetWindowPos(other, stored.hwndInsertBehind, stored.x, stored.y, stored.cx, stored.cy, stored.fl);
        const SWP now = position(other);
        EXPECT_EQ(now.fl, stored.fl);
        EXPECT_EQ(std::vector<LONG>({now.x, now.y, now.cx, now.cy}),
                  std::vector<LONG>({stored.x, stored.y, stored.cx, stored.cy}));
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), otherClient);
    }
    EXPECT_FALSE(WinQueryWindowPos(0x4242, nullptr));
}

TEST_F(LayerWindows, MaximizeFillsTheScreenAndRestoreComesBack)
{
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 100, 50);
    const SWP before = position(frame);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE);
    const SWP max = position(frame);
    EXPECT_EQ(max.fl & SWP_MAXIMIZE, SWP_MAXIMIZE);
    EXPECT_EQ(std::vector<LONG>({max.x, max.y, max.cx, max.cy}), std::vector<LONG>({-4, -4, 1032, 776}));
    EXPECT_EQ(position(client).cx, 1024);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    const SWP after = position(frame);
    EXPECT_EQ(std::vector<LONG>({after.x, after.y, after.cx, after.cy}),
              std::vector<LONG>({before.x, before.y, before.cx, before.cy}));
}

// Fitting a maximized frame to whole cells sizes it: that changes what it
// fills, never where it returns to.
TEST_F(LayerWindows, SizingAMaximizedFrameKeepsWhereItIsRestoredTo)
{
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 100, 50);
    const SWP before = position(frame);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE);
    WinSetWindowPos(frame, HWND_TOP, 3, 0, 866, 700, SWP_SIZE | SWP_MOVE);
    const SWP fitted = position(frame);
    EXPECT_EQ(fitted.fl & SWP_MAXIMIZE, SWP_MAXIMIZE);
    EXPECT_EQ(std::vector<LONG>({fitted.x, fitted.y, fitted.cx, fitted.cy}), std::vector<LONG>({3, 0, 866, 700}));
    EXPECT_EQ(position(client).cx, 866 - 8);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    const SWP after = position(frame);
    EXPECT_EQ(after.fl & SWP_MAXIMIZE, 0u);
    EXPECT_EQ(std::vector<LONG>({after.x, after.y, after.cx, after.cy}),
              std::vector<LONG>({before.x, before.y, before.cx, before.cy}));
}

// One call sizes first (WM_SIZE), then activates (WM_SETFOCUS); a second
// frame taking the focus tells the first it lost it.
TEST_F(LayerWindows, ActivationMovesTheFocusAfterTheSize)
{
    HWND first = NULLHANDLE;
    createSized(&first, 40, 30);
    EXPECT_EQ(deliveries({WM_SIZE, WM_SETFOCUS}), (Table{{WM_SIZE, Sent}, {WM_SETFOCUS, Sent}}));
    HWND second = NULLHANDLE;
    createSized(&second, 40, 30);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), second);
    std::vector<std::array<ULONG, 3>> focus;
    for (const Received& r : trace)
        if (r.msg == WM_SETFOCUS)
            focus.push_back({r.hwnd, r.mp1, r.mp2 & 0xFFFF});
    EXPECT_EQ(focus, (std::vector<std::array<ULONG, 3>>{
                         {first, NULLHANDLE, TRUE}, {first, second, FALSE}, {second, first, TRUE}}));
    trace.clear();
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, second));  // already there: nothing sent
    EXPECT_TRUE(trace.empty());
}

TEST_F(LayerWindows, UserResizeSendsSizeOnlyForANewClientSize)
{
    HWND client = NULLHANDLE;
    createSized(&client, 40, 30);
    trace.clear();
    device.sizeClientTo(64, 48);
    device.moveFrameTo(100, 100);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(sizes(), (std::vector<std::array<ULONG, 4>>{{40, 30, 64, 48}}));
    device.minimize();
    device.restore();
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(sizes().size(), 3u);
    EXPECT_EQ(position(client).cx, 64);
}

// Frames stay within the layer's limits whatever they are asked for, so that
// a client's surface stays small enough to allocate, its size fits the 16
// bits of WM_SIZE and no sum of a position and a size overflows.
TEST_F(LayerWindows, FramesAreKeptWithinTheLimits)
{
    constexpr LONG MAX_SIZE = pm::FRAME_SIZE_LIMIT;
    constexpr LONG MAX_POS = pm::FRAME_POSITION_LIMIT;
    constexpr LONG BIG = std::numeric_limits<LONG>::max();
    constexpr LONG SMALL = std::numeric_limits<LONG>::min();
    const struct {
        std::array<LONG, 4> asked;     // x, y, cx, cy
        std::array<LONG, 4> frame;
        std::array<ULONG, 2> client;
    } cases[] = {
        {{10, 20, 100000, 100}, {10, 20, MAX_SIZE, 100}, {MAX_SIZE - 8, 52}},
        {{10, 20, 100, 32767 + 48}, {10, 20, 100, MAX_SIZE}, {92, MAX_SIZE - 48}},
        {{SMALL, BIG, 300, 200}, {-MAX_POS, MAX_POS, 300, 200}, {292, 152}},
        {{0, 0, BIG, 60}, {0, 0, MAX_SIZE, 60}, {MAX_SIZE - 8, 12}},
        {{0, 0, SMALL, SMALL}, {0, 0, 0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked[0]) + " " + std::to_string(c.asked[1]) + " " +
                     std::to_string(c.asked[2]) + " " + std::to_string(c.asked[3]));
        HWND client = NULLHANDLE;
        const HWND frame = createSized(&client, 40, 30);
        trace.clear();
        EXPECT_TRUE(WinSetWindowPos(frame, HWND_TOP, c.asked[0], c.asked[1], c.asked[2], c.asked[3],
                                    SWP_SIZE | SWP_MOVE));
        const SWP f = position(frame);
        EXPECT_EQ((std::array<LONG, 4>{f.x, f.y, f.cx, f.cy}), c.frame);
        const pm::Surface* surface = pm::inspect::clientSurface(client);
        EXPECT_EQ((std::array<ULONG, 2>{static_cast<ULONG>(surface->width), static_cast<ULONG>(surface->height)}),
                  c.client);
        ASSERT_EQ(sizes().size(), 1u);
        EXPECT_EQ((std::array<ULONG, 2>{sizes()[0][2], sizes()[0][3]}), c.client);
        WinDestroyWindow(frame);
    }

    // The user's sizes too, however large.
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 40, 30);
    device.sizeClientTo(BIG, 10);
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(position(frame).cx, MAX_SIZE);
    EXPECT_EQ(position(client).cx, MAX_SIZE - 8);
    EXPECT_EQ(position(client).cy, 10);
}

// A size whose pixels cannot be had changes nothing: the call fails with
// the error information set, and a size the user gave is undone on the
// device.
TEST_F(LayerWindows, ASurfaceThatCannotBeAllocatedLeavesTheOldOne)
{
    HWND client = NULLHANDLE;
    const HWND frame = createSized(&client, 40, 30);
    const SWP before = position(frame);
    trace.clear();
    refuseFrom = 100000;  // the pixels of 300 x 200, not the bookkeeping
    EXPECT_FALSE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 308, 248, SWP_SIZE | SWP_MOVE));
    refuseFrom = 0;
    EXPECT_EQ(lastError(), PMERR_NO_MEMORY);
    const SWP after = position(frame);
    EXPECT_EQ((std::array<LONG, 4>{after.x, after.y, after.cx, after.cy}),
              (std::array<LONG, 4>{before.x, before.y, before.cx, before.cy}));
    const pm::Surface* surface = pm::inspect::clientSurface(client);
    EXPECT_EQ(surface->width, 40);
    EXPECT_EQ(surface->height, 30);
    EXPECT_EQ(surface->pixels.size(), 40u * 30u);
    EXPECT_TRUE(sizes().empty());

    refuseFrom = 100000;
    device.sizeClientTo(300, 200);
    pm::inspect::runUntilIdle(hab);
    refuseFrom = 0;
    EXPECT_EQ(position(client).cx, 40);
    EXPECT_TRUE(sizes().empty());
    // The device was told the frame's size back: a restore returns to it.
    device.minimize();
    device.restore();
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(position(client).cx, 40);
    EXPECT_EQ(position(client).cy, 30);
}

TEST_F(LayerWindows, SystemValuesAndTaskPosition)
{
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER), 4);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR), 20);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYMENU), 20);
    SWP swp{};
    ASSERT_TRUE(WinQueryTaskSizePos(hab, 0, &swp));
    EXPECT_EQ(std::vector<LONG>({swp.x, swp.y, swp.cx, swp.cy}), std::vector<LONG>({40, 40, 900, 640}));
}

TEST_F(LayerWindows, FontPresentationParameter)
{
    HWND client = NULLHANDLE;
    create(&client);
    char inHandler[32] = {};
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_PRESPARAMCHANGED)
            WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof inHandler, inHandler, QPF_NOINHERIT);
        return std::nullopt;
    };
    char none[4] = "x";
    EXPECT_EQ(WinQueryPresParam(client, PP_FONTNAMESIZE, 0, nullptr, sizeof none, none, 0), 0u);
    char text[] = "12.Terminus.Bold";
    ASSERT_TRUE(WinSetPresParam(client, PP_FONTNAMESIZE, sizeof text, text));
    EXPECT_STREQ(inHandler, "12.Terminus.Bold");  // delivered before the call returned

    char small[6];
    ULONG found = 0;
    EXPECT_EQ(WinQueryPresParam(client, PP_FONTNAMESIZE, 0, &found, sizeof small, small, 0), 6u);
    EXPECT_STREQ(small, "12.Te");
    EXPECT_EQ(found, PP_FONTNAMESIZE);

    trace.clear();
    char bad[] = "Terminus";
    EXPECT_FALSE(WinSetPresParam(client, PP_FONTNAMESIZE, sizeof bad, bad));
    EXPECT_EQ(lastError(), PMERR_FONT_NOT_FOUND);
    EXPECT_EQ(count(WM_PRESPARAMCHANGED, Sent), 0);
    char kept[32];
    WinQueryPresParam(client, PP_FONTNAMESIZE, 0, nullptr, sizeof kept, kept, 0);
    EXPECT_STREQ(kept, "12.Terminus.Bold");
}

TEST_F(LayerWindows, CursorLifeCycle)
{
    HWND client = NULLHANDLE;
    create(&client);
    using pm::inspect::cursor;
    EXPECT_TRUE(WinDestroyCursor(client));  // harmless without one
    EXPECT_FALSE(WinCreateCursor(client, 1, 2, 0, 0, CURSOR_SETPOS, nullptr));
    EXPECT_EQ(lastError(), PMERR_NO_CURSOR);
    EXPECT_FALSE(cursor(client).exists);

    ASSERT_TRUE(WinCreateCursor(client, 8, 16, 8, 16, CURSOR_FLASH, nullptr));
    EXPECT_TRUE(cursor(client).exists);
    EXPECT_FALSE(cursor(client).visible);
    WinShowCursor(client, TRUE);
    ASSERT_TRUE(WinCreateCursor(client, 24, 32, 0, 0, CURSOR_SETPOS, nullptr));
    const pm::inspect::CursorState moved = cursor(client);
    EXPECT_TRUE(moved.visible);
    EXPECT_EQ(std::vector<LONG>({moved.x, moved.y, moved.cx, moved.cy}), std::vector<LONG>({24, 32, 8, 16}));

    ASSERT_TRUE(WinCreateCursor(client, 0, 0, 2, 3, CURSOR_FLASH, nullptr));  // replaces, hidden again
    EXPECT_FALSE(cursor(client).visible);
    EXPECT_EQ(cursor(client).cx, 2);
    EXPECT_TRUE(WinDestroyCursor(client));
    EXPECT_FALSE(cursor(client).exists);
    EXPECT_FALSE(WinShowCursor(client, TRUE));
}

}  // namespace
