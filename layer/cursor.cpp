// The cell cursor: at most one per window. The layer keeps where it is and
// whether it shows; the device draws and flashes it, so it never enters the
// client's surface.
#include "layer/layer.h"

namespace pm::layer {

namespace {

void tellDevice(Window& w)
{
    noteTextChanged(w);
    const Cursor& c = w.cursor;
    device().setCursor(w.frame, c.exists, RECTL{c.x, c.y, c.x + c.cx, c.y + c.cy}, c.visible);
}

}  // namespace

}  // namespace pm::layer

using namespace pm::layer;

BOOL WinCreateCursor(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG flags, const RECTL* clip)
{
    (void)clip;
    Window* w = findClient(hwnd);
    if (!w)
        return FALSE;
    Cursor& c = w->cursor;
    if (flags & CURSOR_SETPOS) {
        if (!c.exists) {
            pm::layer::setError(PMERR_NO_CURSOR, "the window has no cursor to move");
            return FALSE;
        }
        c.x = x;
        c.y = y;
    } else {
        // A new cursor replaces the old one and starts hidden.
        c = Cursor{true, false, x, y, cx, cy};
    }
    tellDevice(*w);
    return TRUE;
}

BOOL WinDestroyCursor(HWND hwnd)
{
    Window* w = findClient(hwnd);
    if (!w)
        return FALSE;
    if (!w->cursor.exists)
        return TRUE;
    w->cursor = Cursor{};
    tellDevice(*w);
    return TRUE;
}

BOOL WinShowCursor(HWND hwnd, BOOL show)
{
    Window* w = findClient(hwnd);
    if (!w)
        return FALSE;
    if (!w->cursor.exists) {
        pm::layer::setError(PMERR_NO_CURSOR, "the window has no cursor to show");
        return FALSE;
    }
    w->cursor.visible = show != FALSE;
    tellDevice(*w);
    return TRUE;
}
