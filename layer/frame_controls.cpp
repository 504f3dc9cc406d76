// A frame's controls: the vertical scroll bar, the status line and the
// menu, each a window of the layer's own that the program finds with
// WinWindowFromID and talks to with messages.
//
// The controls' sizes are decoration: the client is the frame less the
// borders, the title bar, the menu bar, and the scroll bar and status line
// of a frame that has them. Each control keeps its state here and tells the
// device only what changed, so that a program setting the same position on
// every key costs the device nothing.
//
// Index:
//   1. making, finding and removing the controls; the decoration
//   2. the scroll bar: its messages and what the user does with it
//   3. the status line
//   4. the menu: item attributes
#include "layer/layer.h"


namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. Making, finding and removing the controls
// ---------------------------------------------------------------------------

Window& addControl(Window& frame, ULONG id, PCSZ className, PFNWP proc)
{
    LayerState& st = layerState();
    const HWND hwnd = st.nextWindow++;
    auto changing = changingWindows();
    Window& w = st.windows[hwnd];
    w.hwnd = hwnd;
    w.frame = frame.hwnd;
    w.frameControl = true;
    w.id = static_cast<USHORT>(id);
    w.className = className;
    w.proc = proc;
    return w;
}

// ---------------------------------------------------------------------------
// 2. The scroll bar
// ---------------------------------------------------------------------------

SHORT within(const ScrollBarState& bar, LONG position)
{
    return static_cast<SHORT>(std::clamp<LONG>(position, bar.first, bar.last));
}

bool sameBar(const ScrollBarState& a, const ScrollBarState& b)
{
    return a.first == b.first && a.last == b.last && a.position == b.position && a.visible == b.visible &&
           a.total == b.total;
}

void changeBar(Window& bar, const ScrollBarState& next)
{
    if (sameBar(bar.scrollBar, next))
        return;
    bar.scrollBar = next;
    device().setScrollBar(bar.frame, next);
}

MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window* bar = findWindow(hwnd);
    if (!bar)
        return nullptr;
    ScrollBarState next = bar->scrollBar;
    switch (msg) {
    case SBM_SETSCROLLBAR: {
        const auto first = static_cast<SHORT>(SHORT1FROMMP(mp2));
        const auto last = static_cast<SHORT>(SHORT2FROMMP(mp2));
        next.first = std::min(first, last);
        next.last = std::max(first, last);
        next.position = within(next, static_cast<SHORT>(SHORT1FROMMP(mp1)));
        changeBar(*bar, next);
        return MRFROMLONG(TRUE);
    }
    case SBM_SETPOS:
        next.position = within(next, static_cast<SHORT>(SHORT1FROMMP(mp1)));
        changeBar(*bar, next);
        return MRFROMLONG(TRUE);
    case SBM_QUERYPOS:
        return MRFROMLONG(static_cast<USHORT>(bar->scrollBar.position));
    case SBM_SETTHUMBSIZE:
        next.visible = SHORT1FROMMP(mp1);
        next.total = SHORT2FROMMP(mp1);
        changeBar(*bar, next);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---------------------------------------------------------------------------
// 3. The status line
// ---------------------------------------------------------------------------

std::string textOf(MPARAM mp) { return mp ? std::string(static_cast<PCSZ>(PVOIDFROMMP(mp))) : std::string(); }

MRESULT statusLineProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window* line = findWindow(hwnd);
    if (!line)
        return nullptr;
    std::vector<StatusField>& fields = line->statusFields;
    const USHORT id = SHORT1FROMMP(mp1);
    auto field = std::find_if(fields.begin(), fields.end(), [&](const StatusField& f) { return f.id == id; });
    switch (msg) {
    case SLM_ADDFIELD:
        if (field != fields.end() || !mp2) {
            setError(PMERR_INVALID_PARAMETER, "a status field needs a name and an id of its own");
            return MRFROMLONG(FALSE);
        }
        fields.push_back({id, textOf(mp2), SHORT2FROMMP(mp1), {}});
        device().setStatusLine(line->frame, fields);
        return MRFROMLONG(TRUE);
    case SLM_SETFIELDTEXT: {
        if (field == fields.end()) {
            setError(PMERR_INVALID_PARAMETER, "the status line has no field with that id");
            return MRFROMLONG(FALSE);
        }
        std::string text = textOf(mp2);
        if (text != field->text) {
            field->text = std::move(text);
            device().setStatusText(line->frame, id, field->text);
        }
        return MRFROMLONG(TRUE);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---------------------------------------------------------------------------
// 4. The menu
// ---------------------------------------------------------------------------

// The item with that id in the bar or any submenu, and whether it or a
// menu holding it is disabled.
MenuItem* findItem(std::vector<MenuItem>& items, USHORT id, bool& disabledAbove)
{
    for (MenuItem& item : items) {
        if (item.id == id && !item.separator)
            return &item;
        bool below = disabledAbove || item.disabled;
        if (MenuItem* found = findItem(item.submenu, id, below)) {
            disabledAbove = below;
            return found;
        }
    }
    return nullptr;
}

USHORT attributesOf(const MenuItem& item)
{
    return static_cast<USHORT>((item.checked ? MIA_CHECKED : 0) | (item.disabled ? MIA_DISABLED : 0));
}

MRESULT menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window* menu = findWindow(hwnd);
    if (!menu || (msg != MM_SETITEMATTR && msg != MM_QUERYITEMATTR))
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    bool disabledAbove = false;
    MenuItem* item = findItem(menu->menuItems, SHORT1FROMMP(mp1), disabledAbove);
    if (!item) {
        setError(PMERR_INVALID_PARAMETER, "the menu has no item with that id");
        return MRFROMLONG(FALSE);
    }
    const USHORT mask = SHORT1FROMMP(mp2);
    if (msg == MM_QUERYITEMATTR)
        return MRFROMLONG(attributesOf(*item) & mask);
    const USHORT wanted = SHORT2FROMMP(mp2);
    const USHORT before = attributesOf(*item);
    const USHORT after = static_cast<USHORT>((before & ~mask) | (wanted & mask));
    item->checked = (after & MIA_CHECKED) != 0;
    item->disabled = (after & MIA_DISABLED) != 0;
    if (after != before)
        device().setMenuItemState(menu->frame, item->id, item->checked, item->disabled);
    return MRFROMLONG(TRUE);
}

}  // namespace

FrameDecoration decorationOf(const Window& frame)
{
    FrameDecoration d = device().decoration();
    if (!(frame.controls & FCF_VERTSCROLL))
        d.vertScroll = 0;
    if (!(frame.controls & FCF_STATUSLINE))
        d.statusLine = 0;
    return d;
}

void createFrameControls(Window& frame, ULONG flags)
{
    frame.controls = flags & (FCF_VERTSCROLL | FCF_STATUSLINE);
    if (flags & FCF_VERTSCROLL) {
        addControl(frame, FID_VERTSCROLL, WC_SCROLLBAR, scrollBarProc);
        device().setScrollBar(frame.hwnd, {});
    }
    if (flags & FCF_STATUSLINE) {
        addControl(frame, FID_STATUSLINE, WC_STATUSLINE, statusLineProc);
        device().setStatusLine(frame.hwnd, {});
    }
}

void createMenu(Window& frame, std::vector<MenuItem> items)
{
    Window& menu = addControl(frame, FID_MENU, WC_MENU, menuProc);
    menu.menuItems = std::move(items);
    device().setMenu(frame.hwnd, menu.menuItems);
}

HWND frameControlOf(HWND frame, ULONG id)
{
    for (const auto& [hwnd, w] : layerState().windows) {
        if (w.frameControl && w.frame == frame && w.id == id)
            return hwnd;
    }
    return NULLHANDLE;
}

void destroyFrameControls(HWND frame)
{
    LayerState& st = layerState();
    const auto isControl = [&](HWND hwnd) {
        const Window* w = findWindow(hwnd);
        return w && w->frameControl && w->frame == frame;
    };
    for (auto* queue : {&st.posted, &st.input})
        std::erase_if(*queue, [&](const QMSG& q) { return isControl(q.hwnd); });
    auto changing = changingWindows();
    std::erase_if(st.windows, [&](const auto& entry) { return entry.second.frameControl && entry.second.frame == frame; });
}

void takeScrollEvent(Window& frame, const InputEvent& event)
{
    Window* bar = findWindow(frameControlOf(frame.hwnd, FID_VERTSCROLL));
    if (!bar)
        return;
    const auto command = static_cast<USHORT>(event.id);
    // Where the user drags the slider is its position; the bar shows it
    // there already, and hears back only where the range cut it.
    if (command == SB_SLIDERTRACK || command == SB_SLIDERPOSITION) {
        bar->scrollBar.position = within(bar->scrollBar, event.y);
        if (bar->scrollBar.position != event.y)
            device().setScrollBar(frame.hwnd, bar->scrollBar);
    }
    queueInputMessage(frame.client, WM_VSCROLL, MPFROMSHORT(static_cast<USHORT>(FID_VERTSCROLL)),
                      MPFROM2SHORT(static_cast<USHORT>(bar->scrollBar.position), command));
}

bool menuItemEnabled(HWND frame, USHORT id)
{
    Window* menu = findWindow(frameControlOf(frame, FID_MENU));
    if (!menu)
        return true;
    bool disabledAbove = false;
    const MenuItem* item = findItem(menu->menuItems, id, disabledAbove);
    return !item || (!item->disabled && !disabledAbove);
}

}  // namespace pm::layer
