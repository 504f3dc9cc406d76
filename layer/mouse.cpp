// The pointer's button 1 and its moves as messages, and the capture.
//
// A device reports a press over the client, and while the button is held
// the moves and the release wherever the pointer goes. The client gets
// what happens over it; what happens outside it only while it holds the
// capture, as a drag that selects past the edge needs. Each message
// carries the keys held with it in the high half of mp2.
#include "layer/layer.h"

#include <limits>

namespace pm::layer {

namespace {

USHORT coordinate(LONG v)
{
    return static_cast<USHORT>(static_cast<SHORT>(
        std::clamp<LONG>(v, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max())));
}

MPARAM pointOf(const InputEvent& event) { return MPFROM2SHORT(coordinate(event.x), coordinate(event.y)); }

MPARAM keysOf(const InputEvent& event)
{
    return MPFROM2SHORT(HT_NORMAL, static_cast<USHORT>(event.fs & (KC_SHIFT | KC_CTRL | KC_ALT)));
}

bool over(const Window& client, const InputEvent& event)
{
    return event.x >= 0 && event.y >= 0 && event.x < client.clientCx && event.y < client.clientCy;
}

}  // namespace

void takePointerEvent(Window& frame, const InputEvent& event, bool blocked)
{
    const Window* client = findWindow(frame.client);
    if (!client)
        return;
    const bool reaches = over(*client, event) || layerState().capture == client->hwnd;
    switch (event.kind) {
    case InputEvent::Kind::Button1Down:
        if (!blocked)
            queueInputMessage(client->hwnd, WM_BUTTON1DOWN, pointOf(event), keysOf(event));
        break;
    case InputEvent::Kind::Button1Up:
        if (!blocked && reaches)
            queueInputMessage(client->hwnd, WM_BUTTON1UP, pointOf(event), keysOf(event));
        break;
    case InputEvent::Kind::MouseMove:
        if (reaches)
            queueInputMessage(client->hwnd, WM_MOUSEMOVE, pointOf(event), keysOf(event));
        break;
    default:
        break;
    }
}

void releaseCaptureOf(HWND hwnd)
{
    LayerState& st = layerState();
    if (st.capture == hwnd)
        st.capture = NULLHANDLE;
}

}  // namespace pm::layer

using namespace pm::layer;

BOOL WinSetCapture(HWND desktop, HWND hwnd)
{
    (void)desktop;
    if (hwnd == NULLHANDLE) {
        layerState().capture = NULLHANDLE;
        return TRUE;
    }
    const Window* w = findWindow(hwnd);
    if (!w) {
        setError(PMERR_INVALID_HWND, "the capture given to a window that does not exist");
        return FALSE;
    }
    layerState().capture = w->isFrame ? w->client : hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND desktop)
{
    (void)desktop;
    return layerState().capture;
}
