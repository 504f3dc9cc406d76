// The client window procedure: routes each message to the module that owns
// it, and does the two small things that belong to no module: the start-up
// message's sends and posts, and giving the view state's blocks back when
// the window goes.
#include "shell/client_window.h"

#include "core/cursor.h"
#include "core/document.h"
#include "core/edit_commands.h"
#include "core/keys.h"
#include "core/layout.h"
#include "core/render.h"
#include "core/screen_reader.h"
#include "core/scroll_bar.h"
#include "core/selection.h"
#include "core/status_line.h"
#include "core/view_state.h"
#include "find/find.h"
#include "shell/commands.h"
#include "shell/edit_commands.h"
#include "shell/font.h"
#include "shell/help.h"
#include "shell/main.h"
#include "shell/settings.h"

#include <cstdlib>

namespace {

void releaseBuffers()
{
    ViewState& vs = viewState;
    releaseDocument();
    std::free(vs.lineBuffer);
    vs.lineBuffer = nullptr;
    vs.lineBufferSize = 0;
}

// Help is set up before any file is loaded, so a file named on the command
// line is posted only after UM_INITHELP has returned.
void startUp(HWND hwnd, MPARAM flags, MPARAM fileArgument)
{
    ViewState& vs = viewState;
    if (LONGFROMMP(flags) & STARTUP_HELPPATH)
        WinSendMsg(hwnd, UM_INITHELP, MPFROMP(vs.helpPath), nullptr);
    if (LONGFROMMP(flags) & STARTUP_FILEARG)
        WinPostMsg(hwnd, UM_LOADFILE, fileArgument, nullptr);
}

// The frame's status line, scroll bar and menu follow the state each
// message leaves; the pointer's moves without a drag and the sends nested
// inside other handling change nothing they show.
bool showsNoChange(ULONG msg)
{
    switch (msg) {
    case WM_DESTROY:
    case WM_RENDERFMT:
    case UM_LINEWIDTH:
    case WM_SAVEAPPLICATION:
        return true;
    case WM_MOUSEMOVE:
        return !viewState.dragging;
    default:
        return false;
    }
}

// The cursor's fields once the view is painted or the cursor has moved.
void refreshFrameControls(HWND hwnd, ULONG msg)
{
    const bool cursorFields = msg == WM_PAINT || msg == UM_SETCURSORPOS || msg == UM_MAKECURSOR;
    refreshStatusLine(hwnd, cursorFields);
    refreshScrollBar(hwnd);
    refreshMenuStates(hwnd);
    refreshScreenReader(hwnd, cursorFields);
}

MRESULT dispatch(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        createWindow(hwnd);
        break;
    case WM_DESTROY:
        viewState.frameControlsReady = FALSE;
        releaseFind();
        releaseEditing();
        releaseBuffers();
        break;
    case WM_SIZE:
        return sizeClient(hwnd, mp2);
    case WM_SETFOCUS:
        changeFocus(hwnd, mp2);
        break;
    case WM_COMMAND:
        if (runCommand(hwnd, SHORT1FROMMP(mp1)))
            return nullptr;
        break;
    case WM_HELP:
        helpKey(hwnd);
        break;
    case WM_PAINT:
        paintClient(hwnd);
        break;
    case WM_CLOSE:
        if (!closeWindow(hwnd))
            return nullptr;
        break;
    case WM_PRESPARAMCHANGED:
        checkNewFont(hwnd);
        return nullptr;
    case WM_SAVEAPPLICATION:
        saveSettings(hwnd);
        break;
    case WM_MOUSEMOVE:
        if (showBusyPointer())
            return nullptr;
        dragPointer(hwnd, mp1);
        break;
    case WM_BUTTON1DOWN:
        pressButton(hwnd, mp1, mp2);
        break;
    case WM_BUTTON1UP:
        releaseButton(hwnd);
        break;
    case WM_VSCROLL:
        scrollFromBar(hwnd, mp2);
        break;
    case WM_RENDERFMT:
        renderCopied(hwnd, LONGFROMMP(mp1));
        return nullptr;
    case WM_DESTROYCLIPBOARD:
        copyGone();
        return nullptr;
    case WM_CHAR:
        if (findKey(hwnd, mp1, mp2) || handleKey(hwnd, mp1, mp2))
            return nullptr;
        break;
    case DM_DROP:
        dropFile(hwnd, static_cast<PDRAGINFO>(PVOIDFROMMP(mp1)));
        return nullptr;
    case HM_QUERY_KEYS_HELP:
        return MRFROMLONG(IDP_KEYSHELP);
    case UM_LOADFILE:
        loadDocument(hwnd, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
        return nullptr;
    case UM_APPLYFONT:
        applyFont(hwnd);
        return nullptr;
    case UM_RELAYOUT:
        relayout(hwnd);
        return nullptr;
    case UM_LINEWIDTH:
        return MRFROMLONG(lineWidth());
    case UM_SAVEFILE:
        saveDocument(hwnd, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
        break;
    case UM_SETCURSORPOS:
        moveCursor(hwnd);
        return nullptr;
    case UM_SCROLL:
        scrollView(hwnd, mp1);
        return nullptr;
    case UM_MAKECURSOR:
        makeCursor(hwnd, mp1, mp2);
        return nullptr;
    case UM_QUERYFONT:
        queryFont(hwnd);
        return nullptr;
    case UM_INITHELP:
        initHelp(hwnd, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
        return nullptr;
    case UM_STARTUP:
        startUp(hwnd, mp1, mp2);
        break;
    case UM_READFAILED:
        tellReadFailure(hwnd, LONGFROMMP(mp1));
        return nullptr;
    case UM_SEARCHDONE:
        searchEnded(hwnd, mp1);
        return nullptr;
    case UM_SEARCHPROGRESS:
        searchProgressed(hwnd, mp1, mp2);
        return nullptr;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

MRESULT clientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const MRESULT result = dispatch(hwnd, msg, mp1, mp2);
    if (msg != WM_DESTROY)
        checkSearchedDocument(hwnd);
    if (!showsNoChange(msg))
        refreshFrameControls(hwnd, msg);
    return result;
}
