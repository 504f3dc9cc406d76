// Window classes, standard windows, text, geometry, focus, presentation
// parameters, system values, the pointer and the alarm.
//
// A standard window is a frame and its client. Only the client has a window
// procedure of the program's; messages to the frame get default processing.
// A frame has a rectangle on the screen (lower-left origin) and a state;
// the client fills the frame less its decoration, and is 0 x 0 while the
// frame is minimized.
//
// Index:
//   1. helpers: frame rectangles and limits, what the device is told, resources
//   2. finding windows, changing geometry, activation and focus
//   3. classes and standard windows
//   4. window text and class names
//   5. system values and the focus
//   6. position, size and showing
//   7. presentation parameters
//   8. the pointer and the alarm
#include "layer/layer.h"

#include <cstring>
#include <limits>

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. Helpers: frame rectangles and limits, what the device is told, resources
// ---------------------------------------------------------------------------

FrameRect actualRect(const Window& frame)
{
    return frame.state == FrameState::Maximized ? frame.maximizedRect : frame.normalRect;
}

// The rectangle a maximized frame fills: the screen, with the borders just
// outside it.
FrameRect screenFill()
{
    const LONG border = device().decoration().border;
    return {-border, -border, device().screenWidth() + 2 * border, device().screenHeight() + 2 * border};
}

FrameRect actualRect(const Geometry& geometry)
{
    return geometry.state == FrameState::Maximized ? geometry.maximized : geometry.normal;
}

void clientSizeOf(const Window& frame, const Geometry& geometry, LONG& cx, LONG& cy)
{
    cx = cy = 0;
    if (geometry.state == FrameState::Minimized)
        return;
    const FrameDecoration d = decorationOf(frame);
    const FrameRect r = actualRect(geometry);
    cx = std::max<LONG>(0, r.cx - 2 * d.border - d.vertScroll);
    cy = std::max<LONG>(0, r.cy - 2 * d.border - d.titleBar - d.menu - d.statusLine);
}

FrameRect withinLimits(const FrameRect& r)
{
    const auto position = [](LONG v) { return std::clamp(v, -FRAME_POSITION_LIMIT, FRAME_POSITION_LIMIT); };
    const auto size = [](LONG v) { return std::clamp<LONG>(v, 0, FRAME_SIZE_LIMIT); };
    return {position(r.x), position(r.y), size(r.cx), size(r.cy)};
}

bool sameRect(const FrameRect& a, const FrameRect& b)
{
    return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

void tellDeviceGeometry(Window& frame, bool evenIfTold = false)
{
    const FrameRect r = actualRect(frame);
    if (!evenIfTold && frame.toldGeometry && sameRect(r, frame.toldRect) && sameRect(frame.normalRect, frame.toldNormal) &&
        frame.state == frame.toldState)
        return;
    frame.toldGeometry = true;
    frame.toldRect = r;
    frame.toldNormal = frame.normalRect;
    frame.toldState = frame.state;
    device().setFrameGeometry(frame.hwnd, r, frame.state, frame.normalRect);
}

// The client keeps its pixels anchored at its lower-left corner; what a
// larger client uncovers must be painted. False, with nothing changed, when
// there is no memory for the new surface.
bool resizeClient(Window& client, LONG cx, LONG cy)
{
    const LONG oldCx = client.clientCx;
    const LONG oldCy = client.clientCy;
    if (!resizeSurface(client, cx, cy))
        return false;
    if (client.classStyle & CS_SIZEREDRAW) {
        invalidate(client, {0, 0, cx, cy});
        return true;
    }
    if (cx > oldCx)
        invalidate(client, {oldCx, 0, cx, cy});
    if (cy > oldCy)
        invalidate(client, {0, oldCy, cx, cy});
    return true;
}

std::string textOf(PCSZ text) { return text ? std::string(text) : std::string(); }

// The menu (FCF_MENU) and the icon (FCF_ICON) of a new frame, from the
// resources with the frame's id; false when one is missing.
bool giveFrameResources(Window& frame, ULONG flags, HMODULE resources, ULONG resourceId)
{
    const RESOURCE* menu = nullptr;
    const RESOURCE* icon = nullptr;
    if ((flags & FCF_MENU) && !(menu = findResource(resources, RT_MENU, resourceId)))
        return false;
    if ((flags & FCF_ICON) && !(icon = findResource(resources, RT_POINTER, resourceId)))
        return false;
    if (menu)
        createMenu(frame, menuItemsOf(*static_cast<const MENUTEMPLATE*>(menu->data)));
    if (icon)
        device().setIcon(frame.hwnd, iconImageOf(*static_cast<const ICONTEMPLATE*>(icon->data)));
    return true;
}

// A frame or a client; null (with error info) for an unknown handle.
Window* findKnownWindow(HWND hwnd)
{
    Window* w = findWindow(hwnd);
    if (!w)
        setError(PMERR_INVALID_HWND, "no such window");
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. Finding windows, changing geometry, activation and focus
// ---------------------------------------------------------------------------

Window* findWindow(HWND hwnd) { return entryOf(layerState().windows, hwnd); }

Window* findClient(HWND hwnd)
{
    Window* w = findWindow(hwnd);
    if (w && w->isFrame)
        w = findWindow(w->client);
    if (!w)
        setError(PMERR_INVALID_HWND, "no such window");
    return w;
}

Window* findFrame(HWND hwnd)
{
    Window* w = findWindow(hwnd);
    if (!w || !w->isFrame) {
        setError(PMERR_INVALID_HWND, "no such frame window");
        return nullptr;
    }
    return w;
}

bool changeFrameGeometry(HWND hwnd, const Geometry& wanted, bool fromDevice)
{
    Window* frame = findWindow(hwnd);
    Window* client = frame ? findWindow(frame->client) : nullptr;
    if (!client)
        return false;
    const Geometry geometry{withinLimits(wanted.normal), wanted.state, withinLimits(wanted.maximized)};
    const LONG oldCx = client->clientCx;
    const LONG oldCy = client->clientCy;
    LONG cx = 0;
    LONG cy = 0;
    clientSizeOf(*frame, geometry, cx, cy);
    if ((cx != oldCx || cy != oldCy) && !resizeClient(*client, cx, cy)) {
        setError(PMERR_NO_MEMORY, "no memory for the pixels of a client of that size");
        // The device already shows what the user asked for: it follows the
        // frame back to where it still is.
        if (fromDevice)
            tellDeviceGeometry(*frame, true);
        return false;
    }
    frame->normalRect = geometry.normal;
    frame->state = geometry.state;
    frame->maximizedRect = geometry.maximized;
    if (fromDevice) {
        frame->toldGeometry = true;
        frame->toldRect = actualRect(*frame);
        frame->toldNormal = frame->normalRect;
        frame->toldState = frame->state;
    }
    if (cx != oldCx || cy != oldCy) {
        WinSendMsg(client->hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
                   MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    }
    // WM_SIZE may have moved the frame again; the device follows whatever
    // the frame's geometry is now.
    if (Window* now = findWindow(hwnd); now && !fromDevice)
        tellDeviceGeometry(*now);
    return true;
}

void activateFrame(Window& frame)
{
    const HWND client = frame.client;
    device().activateFrame(frame.hwnd);
    setFocusTo(client);
}

BOOL setFocusTo(HWND hwnd)
{
    LayerState& st = layerState();
    HWND target = hwnd == HWND_DESKTOP ? NULLHANDLE : hwnd;
    if (target != NULLHANDLE) {
        Window* w = findWindow(target);
        if (!w) {
            setError(PMERR_INVALID_HWND, "focus given to a window that does not exist");
            return FALSE;
        }
        if (w->isFrame)
            target = w->client;
    }
    const HWND old = st.focus;
    if (old == target)
        return TRUE;
    st.focus = target;
    if (old != NULLHANDLE && findWindow(old))
        WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(target), MPFROMSHORT(FALSE));
    if (target != NULLHANDLE && findWindow(target))
        WinSendMsg(target, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
    return TRUE;
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

// ---------------------------------------------------------------------------
// 3. Classes and standard windows
// ---------------------------------------------------------------------------

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP windowProc, ULONG classStyle, ULONG windowDataBytes)
{
    (void)hab; (void)windowDataBytes;
    if (!className || !*className || !windowProc) {
        setError(PMERR_INVALID_PARAMETER, "a window class needs a name and a window procedure");
        return FALSE;
    }
    layerState().classes[className] = {windowProc, classStyle};
    return TRUE;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* frameFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE resources, ULONG resourceId, HWND* clientOut)
{
    (void)parent; (void)frameStyle; (void)clientStyle;
    LayerState& st = layerState();
    auto cls = clientClass ? st.classes.find(clientClass) : st.classes.end();
    if (cls == st.classes.end()) {
        setError(PMERR_INVALID_PARAMETER, "the client's window class is not registered");
        return NULLHANDLE;
    }
    const HWND frameHwnd = st.nextWindow++;
    const HWND clientHwnd = st.nextWindow++;
    std::unique_lock changing = changingWindows();
    Window& frame = st.windows[frameHwnd];
    frame.hwnd = frameHwnd;
    frame.id = static_cast<USHORT>(resourceId);
    frame.isFrame = true;
    frame.client = clientHwnd;
    frame.className = WC_FRAME;
    frame.text = textOf(title);
    Window& client = st.windows[clientHwnd];
    client.hwnd = clientHwnd;
    client.frame = frameHwnd;
    client.className = cls->first;
    client.proc = cls->second.proc;
    client.classStyle = cls->second.style;
    changing.unlock();
    device().createFrame(frameHwnd, frame.text);
    const ULONG flags = frameFlags ? *frameFlags : 0;
    if (!giveFrameResources(frame, flags, resources, resourceId)) {
        destroyFrameControls(frameHwnd);
        changing.lock();
        st.windows.erase(clientHwnd);
        st.windows.erase(frameHwnd);
        changing.unlock();
        device().destroyFrame(frameHwnd);
        return NULLHANDLE;
    }
    createFrameControls(frame, flags);

    // A client that refuses its creation takes its frame with it.
    if (WinSendMsg(clientHwnd, WM_CREATE, nullptr, nullptr) != nullptr) {
        WinDestroyWindow(frameHwnd);
        setError(PMERR_INVALID_PARAMETER, "the client refused its creation");
        return NULLHANDLE;
    }
    if (clientOut)
        *clientOut = clientHwnd;
    return frameHwnd;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    LayerState& st = layerState();
    Window* w = findWindow(hwnd);
    if (!w) {
        setError(PMERR_INVALID_HWND, "no such window to destroy");
        return FALSE;
    }
    if (isDialog(*w))
        return destroyDialog(hwnd);
    if (isControl(*w)) {
        setError(PMERR_INVALID_PARAMETER, "a control goes with its dialog");
        return FALSE;
    }
    if (w->frameControl) {
        setError(PMERR_INVALID_PARAMETER, "a frame's control goes with its frame");
        return FALSE;
    }
    const HWND frame = w->isFrame ? hwnd : w->frame;
    const HWND client = w->isFrame ? w->client : hwnd;
    WinSendMsg(client, WM_DESTROY, nullptr, nullptr);
    // What the window owns goes with it, after the window has had its say.
    destroyOwnedDialogs(frame, client);
    if (Window* c = findWindow(client); c && c->cursor.exists)
        WinDestroyCursor(client);
    dropPresSpacesOf(client);
    dropPresSpacesOf(frame);
    if (st.focus == client || st.focus == frame)
        st.focus = NULLHANDLE;
    for (const HWND gone : {client, frame}) {
        releaseCaptureOf(gone);
        clipboardOwnerGone(gone);
    }
    destroyFrameControls(frame);
    // Messages for a window that is gone are never delivered.
    for (auto* queue : {&st.posted, &st.input})
        std::erase_if(*queue, [&](const QMSG& q) { return q.hwnd == client || q.hwnd == frame; });
    {
        auto changing = changingWindows();
        st.windows.erase(client);
        st.windows.erase(frame);
    }
    device().destroyFrame(frame);
    return TRUE;
}

HWND WinQueryWindow(HWND hwnd, LONG relation)
{
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return NULLHANDLE;
    if (relation != QW_PARENT) {
        setError(PMERR_INVALID_PARAMETER, "only the parent relation is known");
        return NULLHANDLE;
    }
    if (w->isFrame || isDialog(*w))
        return HWND_DESKTOP;
    return isControl(*w) ? w->dialog : w->frame;
}

// ---------------------------------------------------------------------------
// 4. Window text and class names
// ---------------------------------------------------------------------------

BOOL WinSetWindowText(HWND hwnd, PCSZ text)
{
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return FALSE;
    if (isControl(*w))
        return setControlText(*w, text);
    w->text = textOf(text);
    if (w->isFrame)
        device().setTitle(hwnd, w->text);
    else if (isDialog(*w))
        device().setDialogText(hwnd, w->text);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG bufferSize, PSZ buffer)
{
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return 0;
    return copyText(isControl(*w) ? controlTextForProgram(*w) : w->text, bufferSize, buffer);
}

LONG WinQueryClassName(HWND hwnd, LONG bufferSize, PSZ buffer)
{
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return 0;
    return copyText(w->className, bufferSize, buffer);
}

// ---------------------------------------------------------------------------
// 5. System values and the focus
// ---------------------------------------------------------------------------

LONG WinQuerySysValue(HWND desktop, LONG index)
{
    (void)desktop;
    const FrameDecoration d = device().decoration();
    switch (index) {
    case SV_CXSCREEN: return device().screenWidth();
    case SV_CYSCREEN: return device().screenHeight();
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return d.border;
    case SV_CYTITLEBAR: return d.titleBar;
    case SV_CYMENU: return d.menu;
    default:
        setError(PMERR_INVALID_PARAMETER, "unknown system value");
        return 0;
    }
}

HWND WinQueryFocus(HWND desktop)
{
    (void)desktop;
    return layerState().focus;
}

// The program moves the user between a frame and a dialog beside it: the
// device makes the window the user is now in the active one.
BOOL WinSetFocus(HWND desktop, HWND hwnd)
{
    (void)desktop;
    const Window* before = findWindow(layerState().focus);
    const bool wasInDialog = before && before->dialog != NULLHANDLE;
    if (!setFocusTo(hwnd))
        return FALSE;
    const Window* now = findWindow(layerState().focus);
    if (now && now->dialog != NULLHANDLE)
        device().focusControl(now->dialog, isControl(*now) ? now->hwnd : NULLHANDLE);
    else if (now && wasInDialog)
        device().activateFrame(now->frame);
    return TRUE;
}

// ---------------------------------------------------------------------------
// 6. Position, size and showing
// ---------------------------------------------------------------------------

// Order inside one call: size and move (WM_SIZE), then show, then activate
// (WM_SETFOCUS). A maximized frame that is only sized or moved stays
// maximized and keeps the rectangle it is restored to: what changes is the
// rectangle it fills, so that fitting a maximized window to whole cells
// never takes away where it returns to.
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags)
{
    (void)insertBehind;
    if (Window* dialog = findWindow(hwnd); dialog && isDialog(*dialog))
        return setDialogPos(*dialog, x, y, flags);
    Window* frame = findFrame(hwnd);
    if (!frame)
        return FALSE;
    const bool maximized = frame->state == FrameState::Maximized;
    Geometry g{frame->normalRect, frame->state, maximized ? frame->maximizedRect : screenFill()};
    const bool stateChange = (flags & (SWP_RESTORE | SWP_MAXIMIZE | SWP_MINIMIZE)) != 0;
    FrameRect& placed = maximized && !stateChange ? g.maximized : g.normal;
    if (flags & SWP_MOVE) {
        placed.x = x;
        placed.y = y;
    }
    if (flags & SWP_SIZE) {
        placed.cx = std::max<LONG>(0, cx);
        placed.cy = std::max<LONG>(0, cy);
    }
    if (flags & SWP_RESTORE)
        g.state = FrameState::Normal;
    if (flags & SWP_MAXIMIZE) {
        if (!maximized)
            g.maximized = screenFill();
        g.state = FrameState::Maximized;
    }
    if (flags & SWP_MINIMIZE)
        g.state = FrameState::Minimized;
    if ((flags & (SWP_MOVE | SWP_SIZE | SWP_RESTORE | SWP_MAXIMIZE | SWP_MINIMIZE)) &&
        !changeFrameGeometry(hwnd, g, false))
        return FALSE;

    frame = findWindow(hwnd);
    if (frame && (flags & (SWP_SHOW | SWP_HIDE))) {
        const bool visible = (flags & SWP_SHOW) != 0;
        if (visible != frame->visible) {
            frame->visible = visible;
            device().showFrame(hwnd, visible);
        }
    }
    if (frame && (flags & SWP_ACTIVATE))
        activateFrame(*frame);
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* swp)
{
    Window* w = findWindow(hwnd);
    if (!w || !swp) {
        setError(w ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND, "no window position to query");
        return FALSE;
    }
    *swp = SWP{};
    swp->hwnd = hwnd;
    swp->hwndInsertBehind = HWND_TOP;
    if (isDialog(*w)) {
        queryDialogPos(*w, *swp);
        return TRUE;
    }
    if (w->isFrame) {
        // A minimized frame reports where it will be restored to, so that a
        // stored record brings it back whole.
        const FrameRect r = w->state == FrameState::Minimized ? w->normalRect : actualRect(*w);
        swp->x = r.x;
        swp->y = r.y;
        swp->cx = r.cx;
        swp->cy = r.cy;
        swp->fl = SWP_SIZE | SWP_MOVE | SWP_ZORDER | (w->visible ? SWP_SHOW | SWP_ACTIVATE : 0);
        if (w->state == FrameState::Minimized)
            swp->fl |= SWP_MINIMIZE;
        if (w->state == FrameState::Maximized)
            swp->fl |= SWP_MAXIMIZE;
        return TRUE;
    }
    const Window* frame = findWindow(w->frame);
    // The client sits above the frame's status line, if it has one.
    const LONG border = device().decoration().border;
    swp->x = border;
    swp->y = border + (frame ? decorationOf(*frame).statusLine : 0);
    swp->cx = w->clientCx;
    swp->cy = w->clientCy;
    swp->fl = SWP_SIZE | SWP_MOVE | SWP_ZORDER | (frame && frame->visible ? SWP_SHOW : 0);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL show)
{
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return FALSE;
    if (isDialog(*w))
        return showDialogWindow(*w, show != FALSE);
    if (!w->isFrame) {
        setError(PMERR_INVALID_PARAMETER, "only frames and dialogs are shown and hidden");
        return FALSE;
    }
    return WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

BOOL WinCalcFrameRect(HWND frame, RECTL* rect, BOOL rectIsFrame)
{
    const Window* w = findFrame(frame);
    if (!w)
        return FALSE;
    if (!rect) {
        setError(PMERR_INVALID_PARAMETER, "no rectangle to convert");
        return FALSE;
    }
    // Any rectangle converts; an edge beyond what a LONG holds stops there.
    const FrameDecoration d = decorationOf(*w);
    const long long sign = rectIsFrame ? -1 : 1;
    const auto moved = [](LONG edge, long long by) {
        return static_cast<LONG>(std::clamp<long long>(edge + by, std::numeric_limits<LONG>::min(),
                                                       std::numeric_limits<LONG>::max()));
    };
    rect->xLeft = moved(rect->xLeft, -sign * d.border);
    rect->xRight = moved(rect->xRight, sign * (d.border + d.vertScroll));
    rect->yBottom = moved(rect->yBottom, -sign * (d.border + d.statusLine));
    rect->yTop = moved(rect->yTop, sign * (d.border + d.titleBar + d.menu));
    return TRUE;
}

BOOL WinQueryTaskSizePos(HAB hab, ULONG reserved, SWP* swp)
{
    (void)hab; (void)reserved;
    if (!swp) {
        setError(PMERR_INVALID_PARAMETER, "no record to fill");
        return FALSE;
    }
    const FrameRect r = device().proposedFramePos();
    *swp = SWP{};
    swp->fl = SWP_SIZE | SWP_MOVE;
    swp->x = r.x;
    swp->y = r.y;
    swp->cx = r.cx;
    swp->cy = r.cy;
    return TRUE;
}

// ---------------------------------------------------------------------------
// 7. Presentation parameters
// ---------------------------------------------------------------------------

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG bytes, PVOID value)
{
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return FALSE;
    if (id != PP_FONTNAMESIZE || !value) {
        setError(PMERR_INVALID_PARAMETER, "only a font name and size can be set");
        return FALSE;
    }
    const char* chars = static_cast<const char*>(value);
    std::string text(chars, strnlen(chars, bytes));
    const std::optional<FontName> wanted = parseFontNameSize(text);
    if (!wanted) {
        setError(PMERR_FONT_NOT_FOUND, "the font text names no point size and face");
        return FALSE;
    }
    w->font = &resolveFont(*wanted);
    noteTextChanged(*w);
    w->fontSelection = wanted->selection;
    w->fontText = std::move(text);
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(PP_FONTNAMESIZE), nullptr);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* foundId, ULONG bytes, PVOID value, ULONG options)
{
    (void)options;
    Window* w = findKnownWindow(hwnd);
    if (!w)
        return 0;
    if ((id1 != PP_FONTNAMESIZE && id2 != PP_FONTNAMESIZE) || w->fontText.empty() || !value || bytes == 0)
        return 0;
    if (foundId)
        *foundId = PP_FONTNAMESIZE;
    const LONG size = static_cast<LONG>(std::min<ULONG>(bytes, 0x7FFFFFFF));
    return static_cast<ULONG>(copyText(w->fontText, size, static_cast<char*>(value))) + 1;
}

// ---------------------------------------------------------------------------
// 8. The pointer and the alarm
// ---------------------------------------------------------------------------

HPOINTER WinQuerySysPointer(HWND desktop, LONG id, BOOL copy)
{
    (void)desktop; (void)copy;
    switch (id) {
    case SPTR_ARROW: return ARROW_POINTER;
    case SPTR_WAIT: return WAIT_POINTER;
    default:
        setError(PMERR_INVALID_PARAMETER, "unknown system pointer");
        return NULLHANDLE;
    }
}

BOOL WinSetPointer(HWND desktop, HPOINTER pointer)
{
    (void)desktop;
    if (pointer != ARROW_POINTER && pointer != WAIT_POINTER) {
        setError(PMERR_INVALID_PARAMETER, "unknown pointer");
        return FALSE;
    }
    device().setPointer(pointer == WAIT_POINTER ? PointerShape::Wait : PointerShape::Arrow);
    return TRUE;
}

BOOL WinAlarm(HWND desktop, ULONG style)
{
    (void)desktop;
    device().beep(style);
    return TRUE;
}
