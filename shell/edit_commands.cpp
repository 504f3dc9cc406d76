// The Edit menu and the options.
//
// A command comes from its menu item or from its Ctrl key, which posts it;
// an item is disabled while its command cannot act, and a command that
// cannot act when its key posts it only beeps. The find items go to the
// find (find/), and wait for a document with bytes to look at.
#include "shell/edit_commands.h"

#include "core/edit_commands.h"
#include "core/selection.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "find/find.h"
#include "resources/resources.h"

namespace {

void warningBeep()
{
    WinAlarm(HWND_DESKTOP, WA_ERROR);
}

HWND menuOf(HWND hwnd)
{
    return WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
}

// Copy, Cut and Delete take the selection, or without one the byte under
// the cursor.
BOOL somethingToTake()
{
    return hasBytesToTake();
}

BOOL canAct(USHORT id)
{
    ViewState& vs = viewState;
    switch (id) {
    case IDM_UNDO:
        return canUndo();
    case IDM_REDO:
        return canRedo();
    case IDM_CUT:
    case IDM_COPY:
    case IDM_COPYHEX:
    case IDM_DELETE:
        return somethingToTake();
    case IDM_PASTE:
        // Other programs change the clipboard without a word to this one,
        // so Paste stays offered; with nothing to paste it beeps.
        return TRUE;
    case IDM_SELECTALL:
    case IDM_FIND:
    case IDM_FINDNEXT:
    case IDM_FINDPREV:
    case IDM_REPLACE:
    case IDM_GOTO:
        return vs.docLength != 0;
    default:
        return FALSE;
    }
}

constexpr USHORT EDIT_ITEMS[] = {IDM_UNDO,      IDM_REDO,   IDM_CUT,      IDM_COPY,     IDM_COPYHEX,
                                 IDM_PASTE,     IDM_DELETE, IDM_SELECTALL, IDM_FIND,     IDM_FINDNEXT,
                                 IDM_FINDPREV,  IDM_REPLACE, IDM_GOTO};

}  // namespace

BOOL runEditCommand(HWND hwnd, USHORT id)
{
    ViewState& vs = viewState;
    switch (id) {
    case IDM_HEXRUNON:
        vs.hexRunOn = !vs.hexRunOn;
        return TRUE;
    case IDM_CONTROLDOTS:
        vs.controlDots = !vs.controlDots;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case IDM_HIGHCONTRAST:
        vs.highContrast = !vs.highContrast;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    default:
        break;
    }
    bool edit = false;
    for (USHORT item : EDIT_ITEMS)
        edit = edit || item == id;
    if (!edit)
        return FALSE;
    if (!canAct(id)) {
        warningBeep();
        return TRUE;
    }
    switch (id) {
    case IDM_UNDO:
        undoStep(hwnd);
        break;
    case IDM_REDO:
        redoStep(hwnd);
        break;
    case IDM_CUT:
        cutBytes(hwnd);
        break;
    case IDM_COPY:
        copyBytes(hwnd, CopyText::AsArea);
        break;
    case IDM_COPYHEX:
        copyBytes(hwnd, CopyText::AsHex);
        break;
    case IDM_PASTE:
        pasteBytes(hwnd);
        break;
    case IDM_DELETE:
        deleteBytes(hwnd);
        break;
    case IDM_SELECTALL:
        selectAll(hwnd);
        break;
    default:
        runFindCommand(hwnd, id);
        break;
    }
    return TRUE;
}

void refreshMenuStates(HWND hwnd)
{
    ViewState& vs = viewState;
    if (!vs.frameControlsReady)
        return;
    // One bit for each item's state; the menu is told only of a change.
    ULONG states = 0;
    for (std::size_t i = 0; i < std::size(EDIT_ITEMS); ++i)
        states |= canAct(EDIT_ITEMS[i]) ? 0 : 1u << i;
    states |= (vs.hexRunOn ? 1u : 0u) << std::size(EDIT_ITEMS);
    states |= (vs.controlDots ? 1u : 0u) << (std::size(EDIT_ITEMS) + 1);
    states |= (vs.highContrast ? 1u : 0u) << (std::size(EDIT_ITEMS) + 2);
    if (vs.shown.menuKnown && vs.shown.menuStates == states)
        return;
    const HWND menu = menuOf(hwnd);
    for (std::size_t i = 0; i < std::size(EDIT_ITEMS); ++i)
        WinEnableMenuItem(menu, EDIT_ITEMS[i], (states & 1u << i) == 0);
    WinCheckMenuItem(menu, IDM_HEXRUNON, vs.hexRunOn);
    WinCheckMenuItem(menu, IDM_CONTROLDOTS, vs.controlDots);
    WinCheckMenuItem(menu, IDM_HIGHCONTRAST, vs.highContrast);
    vs.shown.menuKnown = TRUE;
    vs.shown.menuStates = states;
}
