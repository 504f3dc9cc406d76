// The pointer's button 1 and its moves: the keys held with them, and what
// reaches the client outside it only while it holds the capture.
#include "tests/support/layer_fixture.h"

namespace {

class LayerMouse : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        frame = createSized(&client, 80, 40);
        pm::inspect::runUntilIdle(hab);
        trace.clear();
    }

    struct Pointer {
        ULONG msg;
        SHORT x, y;
        USHORT keys;
        bool operator==(const Pointer&) const = default;
        friend void PrintTo(const Pointer& p, std::ostream* os)
        {
            *os << "0x" << std::hex << p.msg << std::dec << " at " << p.x << "," << p.y << " keys " << p.keys;
        }
    };

    std::vector<Pointer> pointer()
    {
        pm::inspect::runUntilIdle(hab);
        std::vector<Pointer> out;
        for (const Received& r : trace)
            if (r.how == Dispatched && (r.msg == WM_BUTTON1DOWN || r.msg == WM_BUTTON1UP || r.msg == WM_MOUSEMOVE)) {
                EXPECT_EQ(r.hwnd, client);
                EXPECT_EQ(r.mp2 & 0xFFFF, HT_NORMAL);
                out.push_back({r.msg, static_cast<SHORT>(r.mp1 & 0xFFFF), static_cast<SHORT>(r.mp1 >> 16),
                               static_cast<USHORT>(r.mp2 >> 16)});
            }
        trace.clear();
        return out;
    }

    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

// A drag that leaves the client: without the capture the client hears
// nothing of it once the pointer is outside, the release included; with it,
// everything, at coordinates outside the client. The keys held ride along.
TEST_F(LayerMouse, OutsideTheClientOnlyTheCaptureHearsTheDrag)
{
    const std::vector<POINTL> path{{10, 30}, {20, 25}, {90, -7}, {-3, 50}};
    device.drag(path, KC_SHIFT);
    EXPECT_EQ(pointer(), (std::vector<Pointer>{{WM_BUTTON1DOWN, 10, 30, KC_SHIFT}, {WM_MOUSEMOVE, 20, 25, KC_SHIFT}}));

    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_BUTTON1DOWN)
            WinSetCapture(HWND_DESKTOP, hwnd);
        if (msg == WM_BUTTON1UP)
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        return std::nullopt;
    };
    device.drag(path, KC_CTRL | KC_SHIFT);
    const USHORT keys = KC_CTRL | KC_SHIFT;
    EXPECT_EQ(pointer(), (std::vector<Pointer>{{WM_BUTTON1DOWN, 10, 30, keys},
                                               {WM_MOUSEMOVE, 20, 25, keys},
                                               {WM_MOUSEMOVE, 90, -7, keys},
                                               {WM_MOUSEMOVE, -3, 50, keys},
                                               {WM_BUTTON1UP, -3, 50, keys}}));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);

    // A click with no keys held packs exactly as before: mp2 0.
    device.click(5, 6);
    EXPECT_EQ(pointer(), (std::vector<Pointer>{{WM_BUTTON1DOWN, 5, 6, 0}, {WM_BUTTON1UP, 5, 6, 0}}));
}

TEST_F(LayerMouse, CaptureIsOneWindowsUntilReleasedOrGone)
{
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_TRUE(WinSetCapture(HWND_DESKTOP, frame));  // a frame's is its client's
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);
    EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, 0x77));
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);

    // Far outside the 16 bits of a message: held at their edge.
    device.mouseMove(100000, -100000);
    EXPECT_EQ(pointer(), (std::vector<Pointer>{{WM_MOUSEMOVE, 32767, -32768, 0}}));

    WinDestroyWindow(frame);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

}  // namespace
