// The help manager: help instances, their tie to a frame, the help key and
// the HM_ messages.
//
// An instance reads its library whole when it is created, so a library that
// is missing, unreadable, damaged, foreign or too large is known at once
// (ulReturnCode) and never half used later. The instance's answers to HM_
// messages are 0 when the device was asked to show the view and an HMERR_
// code when there was nothing to show; the device's help window does the
// rest (links, back and forward, search) on its own.
//
// Index:
//   1. instances, return codes and the help table
//   2. the views an instance shows
//   3. what the rest of the layer asks of the help manager
//   4. creating, tying and ending an instance
#include "layer/layer.h"

namespace pm::layer {

namespace {

// The help manager's own help on using help (HM_DISPLAY_HELP with panel 0).
constexpr const char* USING_HELP_TEXT = R"(The help window shows one help topic at a time on the right. On the left
it offers three ways to find a topic:

- **Contents**: the topics in the order of a book, chapters with their
  sections below them. Click a topic, or move to it with the arrow keys, to
  read it.
- **Index**: every term the help knows, in alphabetical order. Type a few
  letters into the field above the list to keep only the terms that contain
  them, then choose a term with the mouse, or with the arrow keys and Enter.
- **Search**: type a word and press Enter to list every topic whose text
  contains it.

Words in blue are links to other topics: click one, or click into the topic,
move to a link with Tab and press Enter. **Back** (Alt+Left) returns to the
topic you read before, and **Forward** (Alt+Right) goes ahead again.

The help window is a window of its own: you can keep it open beside the
program and go on working there. Close it with Escape or with the window's
close button; the program goes on running.)";

constexpr USHORT USING_HELP_PANEL = 0;

// ---------------------------------------------------------------------------
// 1. Instances, return codes and the help table
// ---------------------------------------------------------------------------

HelpInstance* findInstance(HWND help) { return entryOf(layerState().helpInstances, help); }

ULONG returnCodeOf(HelpLibraryError error)
{
    switch (error) {
    case HelpLibraryError::None: return 0;
    case HelpLibraryError::Missing: return HMERR_LIBRARY_NOT_FOUND;
    case HelpLibraryError::Unreadable: return HMERR_LIBRARY_UNREADABLE;
    case HelpLibraryError::Damaged: return HMERR_LIBRARY_DAMAGED;
    case HelpLibraryError::Foreign: return HMERR_LIBRARY_FOREIGN;
    case HelpLibraryError::TooLarge: return HMERR_LIBRARY_TOO_LARGE;
    }
    return HMERR_LIBRARY_DAMAGED;
}

// The resource id of a table named in the resource-id form, 0xFFFF in the
// high 16 bits; nothing for any other value.
std::optional<USHORT> helpTableId(PHELPTABLE table)
{
    const auto value = reinterpret_cast<std::uintptr_t>(table);
    if ((value & ~static_cast<std::uintptr_t>(0xFFFF)) != 0xFFFF0000u)
        return std::nullopt;
    return static_cast<USHORT>(value & 0xFFFF);
}

USHORT little16(const std::vector<BYTE>& bytes, std::size_t at)
{
    return static_cast<USHORT>(bytes[at] | bytes[at + 1] << 8);
}

// The help table: entries of 8 bytes (window id, subtable, extended help
// panel) up to a window id of 0. A table that ends without that 0 is
// refused whole. Subtables (help for single controls) are not used: the
// program's one window has only its extended help.
bool readHelpTable(const std::vector<BYTE>& bytes, std::map<USHORT, USHORT>& extendedHelp)
{
    constexpr std::size_t ENTRY_BYTES = 8;
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += ENTRY_BYTES) {
        const USHORT windowId = little16(bytes, at);
        if (windowId == 0)
            return true;
        if (at + ENTRY_BYTES > bytes.size())
            break;
        extendedHelp.emplace(windowId, little16(bytes, at + 6));
    }
    extendedHelp.clear();
    return false;
}

void loadHelpTable(const HELPINIT& init, HelpInstance& instance)
{
    if (!init.phtHelpTable)
        return;
    std::optional<USHORT> id = helpTableId(init.phtHelpTable);
    if (!id)
        return;
    const RESOURCE* table = findResource(init.hmodHelpTableModule, RT_HELPTABLE, *id);
    if (!table)
        return;
    const auto* bytes = static_cast<const BYTE*>(table->data);
    instance.hasHelpTable = readHelpTable(std::vector<BYTE>(bytes, bytes + table->bytes), instance.extendedHelp);
}

// ---------------------------------------------------------------------------
// 2. The views an instance shows
// ---------------------------------------------------------------------------

ULONG show(HWND help, const HelpInstance& instance, HelpRequest request)
{
    request.library = instance.library;
    request.title = instance.title;
    request.showPanelIds = instance.showPanelIds;
    request.owner = instance.frame;
    device().showHelp(help, request);
    return 0;
}

ULONG showPanel(HWND help, const HelpInstance& instance, USHORT id)
{
    const HelpPanel* panel = instance.library->panel(id);
    if (!panel)
        return HMERR_PANEL_NOT_FOUND;
    HelpRequest request;
    request.view = HelpRequest::View::Panel;
    request.panel = *panel;
    return show(help, instance, request);
}

ULONG showView(HWND help, const HelpInstance& instance, HelpRequest::View view)
{
    HelpRequest request;
    request.view = view;
    return show(help, instance, request);
}

ULONG showUsingHelp(HWND help, const HelpInstance& instance)
{
    HelpRequest request;
    request.view = HelpRequest::View::Using;
    request.panel = {USING_HELP_PANEL, "Using help", USING_HELP_TEXT};
    return show(help, instance, request);
}

ULONG extendedHelp(HWND help, const HelpInstance& instance)
{
    const Window* frame = findWindow(instance.frame);
    if (!frame)
        return HMERR_NO_FRAME_ASSOCIATED;
    if (!instance.hasHelpTable)
        return HMERR_HELPTABLE_NOT_FOUND;
    auto found = instance.extendedHelp.find(static_cast<USHORT>(frame->id));
    if (found == instance.extendedHelp.end())
        return HMERR_NO_EXT_HELP;
    return showPanel(help, instance, found->second);
}

// The application names its keys help panel itself: its client is asked.
ULONG keysHelp(HWND help, const HelpInstance& instance)
{
    const Window* frame = findWindow(instance.frame);
    if (!frame)
        return HMERR_NO_FRAME_ASSOCIATED;
    const ULONG panel = LONGFROMMR(WinSendMsg(frame->client, HM_QUERY_KEYS_HELP, nullptr, nullptr));
    if (panel == 0 || panel > 0xFFFF)
        return HMERR_NO_KEYS_HELP;
    // The query may have run anything, this instance's end included.
    const HelpInstance* still = findInstance(help);
    return still ? showPanel(help, *still, static_cast<USHORT>(panel)) : HMERR_NO_FRAME_ASSOCIATED;
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. What the rest of the layer asks of the help manager
// ---------------------------------------------------------------------------

bool isHelpInstance(HWND hwnd) { return findInstance(hwnd) != nullptr; }

MRESULT helpInstanceMessage(HWND help, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    (void)mp2;
    const HelpInstance& instance = *findInstance(help);
    ULONG answer = 0;
    switch (msg) {
    case HM_HELP_CONTENTS:
        answer = instance.library->contents.empty() ? HMERR_NO_CONTENTS
                                                    : showView(help, instance, HelpRequest::View::Contents);
        break;
    case HM_HELP_INDEX:
        answer = instance.library->index.empty() ? HMERR_NO_INDEX : showView(help, instance, HelpRequest::View::Index);
        break;
    case HM_EXT_HELP:
        answer = extendedHelp(help, instance);
        break;
    case HM_KEYS_HELP:
        answer = keysHelp(help, instance);
        break;
    case HM_DISPLAY_HELP: {
        const ULONG panel = LONGFROMMP(mp1);
        answer = panel == USING_HELP_PANEL ? showUsingHelp(help, instance)
                 : panel > 0xFFFF          ? HMERR_PANEL_NOT_FOUND
                                           : showPanel(help, instance, static_cast<USHORT>(panel));
        break;
    }
    default:
        break;
    }
    return MRFROMLONG(answer);
}

HWND helpKeyClient(HWND focus)
{
    const Window* w = findWindow(focus);
    if (!w)
        return NULLHANDLE;
    const HWND frame = w->isFrame ? w->hwnd : w->frame;
    for (const auto& [help, instance] : layerState().helpInstances) {
        if (instance.frame == frame && frame != NULLHANDLE) {
            const Window* f = findWindow(frame);
            return f ? f->client : NULLHANDLE;
        }
    }
    return NULLHANDLE;
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

// ---------------------------------------------------------------------------
// 4. Creating, tying and ending an instance
// ---------------------------------------------------------------------------

HWND WinCreateHelpInstance(HAB hab, HELPINIT* init)
{
    (void)hab;
    if (!init || !init->pszHelpLibraryName) {
        setError(PMERR_INVALID_PARAMETER, "no help initialisation record or no help library named");
        return NULLHANDLE;
    }
    HelpLibraryRead read = readHelpLibraryFile(init->pszHelpLibraryName);
    LayerState& st = layerState();
    const HWND help = st.nextHelp++;
    HelpInstance& instance = st.helpInstances[help];
    init->ulReturnCode = returnCodeOf(read.error);
    instance.library = std::make_shared<const HelpLibrary>(read.library ? std::move(*read.library) : HelpLibrary{});
    instance.title = init->pszHelpWindowTitle ? init->pszHelpWindowTitle : "";
    instance.showPanelIds = init->fShowPanelId == CMIC_SHOW_PANEL_ID;
    loadHelpTable(*init, instance);
    return help;
}

BOOL WinAssociateHelpInstance(HWND help, HWND frame)
{
    LayerState& st = layerState();
    if (!findFrame(frame))
        return FALSE;
    HelpInstance* instance = help == NULLHANDLE ? nullptr : findInstance(help);
    if (help != NULLHANDLE && !instance) {
        setError(PMERR_INVALID_HWND, "no such help instance");
        return FALSE;
    }
    // A frame has at most one instance: tying a new one unties the old.
    for (auto& [handle, other] : st.helpInstances)
        if (other.frame == frame)
            other.frame = NULLHANDLE;
    if (instance)
        instance->frame = frame;
    return TRUE;
}

BOOL WinDestroyHelpInstance(HWND help)
{
    if (!findInstance(help)) {
        setError(PMERR_INVALID_HWND, "no such help instance");
        return FALSE;
    }
    layerState().helpInstances.erase(help);
    device().endHelp(help);
    return TRUE;
}
