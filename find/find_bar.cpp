// The find bar and the replace bar.
//
// Index:
//   1. the fields: filled from the state, read back
//   2. the place beside the main window
//   3. the dialog procedure: buttons, the encoding, the keys
//   4. opening and closing
//
// The bar is a dialog beside the main window, not modal: the editor goes on
// taking keys and clicks while it shows. Its buttons and Enter act at once;
// the find's keys (Ctrl+G, Ctrl+Shift+G, Ctrl+F, Ctrl+H, Ctrl+J) work in it
// as in the main window, and Escape closes it, cancelling a search that
// runs. What it holds stays in the state when it closes, for the next time
// and for Ctrl+G without it.
#include "find/find_bar.h"

#include "find/actions.h"

#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// 1. The fields
// ---------------------------------------------------------------------------

// In the order of FindEncoding.
constexpr PCSZ ENCODING_ITEMS[] = {"Hex bytes", "Text, Latin-1", "Text, UTF-8", "Text, UTF-16 LE",
                                   "Text, UTF-16 BE"};
// Characters a field takes: a pattern of any use fits.
constexpr USHORT FIELD_LIMIT = 4096;

std::string entryText(HWND bar, USHORT id)
{
    const HWND field = WinWindowFromID(bar, id);
    const LONG length = queryEntryFieldUtf8Length(field);
    std::string text(static_cast<std::size_t>(std::max<LONG>(length, 0)) + 1, '\0');
    const LONG copied = queryEntryFieldUtf8(field, static_cast<LONG>(text.size()), text.data());
    text.resize(static_cast<std::size_t>(std::max<LONG>(copied, 0)));
    return text;
}

void setEntry(HWND bar, USHORT id, const std::string& text)
{
    const HWND field = WinWindowFromID(bar, id);
    WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(FIELD_LIMIT), nullptr);
    setEntryFieldUtf8(field, text.c_str());
}

FindEncoding chosenEncoding(HWND bar)
{
    const auto chosen = static_cast<SHORT>(LONGFROMMR(WinSendDlgItemMsg(bar, IDC_ENCODING, LM_QUERYSELECTION, nullptr, nullptr)));
    if (chosen < 0 || chosen >= static_cast<SHORT>(std::size(ENCODING_ITEMS)))
        return FindEncoding::Hex;
    return static_cast<FindEncoding>(chosen);
}

// Hex bytes have no case to ignore.
void enableIgnoreCase(HWND bar)
{
    WinEnableWindow(WinWindowFromID(bar, IDC_IGNORECASE), chosenEncoding(bar) != FindEncoding::Hex);
}

void fillFields(HWND bar, const FindState& state, bool replace)
{
    const FindFields& fields = state.fields;
    setEntry(bar, IDC_PATTERN, fields.pattern);
    if (replace)
        setEntry(bar, IDC_REPLACEMENT, fields.replacement);
    for (PCSZ item : ENCODING_ITEMS)
        WinSendDlgItemMsg(bar, IDC_ENCODING, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(item));
    WinSendDlgItemMsg(bar, IDC_ENCODING, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(fields.encoding)),
                      MPFROMLONG(TRUE));
    WinSendDlgItemMsg(bar, IDC_IGNORECASE, BM_SETCHECK, MPFROMSHORT(fields.ignoreCase ? 1 : 0), nullptr);
    enableIgnoreCase(bar);
}

void selectPattern(HWND bar)
{
    WinSendDlgItemMsg(bar, IDC_PATTERN, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
}

// ---------------------------------------------------------------------------
// 2. The place beside the main window
// ---------------------------------------------------------------------------

// Below the frame, its left edge at the frame's, where the screen has room;
// else above it; else inside the frame at its top right corner, over the
// menu bar's end and the top lines' characters, so that the status line,
// where the search tells how it went, stays in sight.
void placeBar(HWND bar)
{
    ViewState& vs = viewState;
    SWP frame{};
    SWP shown{};
    WinQueryWindowPos(vs.hwndFrame, &frame);
    WinQueryWindowPos(bar, &shown);
    LONG x = frame.x;
    LONG y = frame.y - shown.cy;
    if (y < 0 && frame.y + frame.cy + shown.cy <= vs.screenHeight) {
        y = frame.y + frame.cy;
    } else if (y < 0) {
        y = frame.y + frame.cy - shown.cy;
        x = frame.x + frame.cx - shown.cx;
    }
    x = std::clamp<LONG>(x, 0, std::max<LONG>(vs.screenWidth - shown.cx, 0));
    y = std::clamp<LONG>(y, 0, std::max<LONG>(vs.screenHeight - shown.cy, 0));
    WinSetWindowPos(bar, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
}

// ---------------------------------------------------------------------------
// 3. The dialog procedure
// ---------------------------------------------------------------------------

HWND client()
{
    return viewState.hwndClient;
}

void runButton(USHORT id)
{
    switch (id) {
    case IDC_FINDNEXT:
        findMatch(client(), false);
        break;
    case IDC_FINDPREV:
        findMatch(client(), true);
        break;
    case IDC_FINDALL:
        countMatches(client());
        break;
    case IDC_REPLACEONE:
        replaceMatch(client());
        break;
    case IDC_REPLACEALL:
        replaceAllMatches(client());
        break;
    case DID_CANCEL:
        stopSearchAndCloseBar(client());
        break;
    default:
        break;
    }
}

// The find's keys, as in the main window; TRUE when the key was one.
BOOL barKey(HWND bar, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if (flags & (KC_KEYUP | KC_ALT))
        return FALSE;
    const bool shift = (flags & KC_SHIFT) != 0;
    if ((flags & KC_VIRTUALKEY) && (vk == VK_NEWLINE || vk == VK_ENTER) && shift) {
        findMatch(client(), true);
        return TRUE;
    }
    if (!(flags & KC_CTRL) || !(flags & KC_CHAR) || (flags & KC_VIRTUALKEY))
        return FALSE;
    // A Ctrl letter comes as the control byte it types (Ctrl+G is 0x07).
    const USHORT letter = ch >= 0x01 && ch <= 0x1A ? static_cast<USHORT>('A' + ch - 1) : ch & ~0x20;
    switch (letter) {
    case 'G':
        findMatch(client(), shift);
        return TRUE;
    case 'F':
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(bar, IDC_PATTERN));
        selectPattern(bar);
        return TRUE;
    case 'H':
        openBar(client(), true);
        return TRUE;
    case 'J':
        goToOffset(client());
        return TRUE;
    default:
        return FALSE;
    }
}

MRESULT findBarProc(HWND bar, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        if (const FindState* state = viewState.find)
            fillFields(bar, *state, WinWindowFromID(bar, IDC_REPLACEMENT) != NULLHANDLE);
        break;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == IDC_ENCODING && SHORT2FROMMP(mp1) == CBN_LBSELECT)
            enableIgnoreCase(bar);
        return nullptr;
    case WM_COMMAND:
        // Every command is the bar's own: none ends it as a dialog's would.
        runButton(SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CHAR:
        if (barKey(bar, mp1, mp2))
            return nullptr;
        break;
    default:
        break;
    }
    return WinDefDlgProc(bar, msg, mp1, mp2);
}

}  // namespace

// ---------------------------------------------------------------------------
// 4. Opening and closing
// ---------------------------------------------------------------------------

void readBarFields(FindState& state)
{
    const HWND bar = state.bar;
    if (bar == NULLHANDLE)
        return;
    FindFields& fields = state.fields;
    fields.pattern = entryText(bar, IDC_PATTERN);
    if (state.replaceBar)
        fields.replacement = entryText(bar, IDC_REPLACEMENT);
    fields.encoding = chosenEncoding(bar);
    fields.ignoreCase = LONGFROMMR(WinSendDlgItemMsg(bar, IDC_IGNORECASE, BM_QUERYCHECK, nullptr, nullptr)) != 0;
}

void openBar(HWND hwnd, bool replace)
{
    ViewState& vs = viewState;
    FindState* state = findState();
    if (state == nullptr)
        return;
    if (state->bar != NULLHANDLE && (state->replaceBar || !replace)) {
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(state->bar, IDC_PATTERN));
        selectPattern(state->bar);
        return;
    }
    closeBar();
    const HWND bar = WinLoadDlg(HWND_DESKTOP, hwnd, findBarProc, NULLHANDLE, replace ? IDD_REPLACE : IDD_FIND, nullptr);
    if (bar == NULLHANDLE) {
        reportApiError(vs.hab, hwnd, "loaddlg");
        return;
    }
    state->bar = bar;
    state->replaceBar = replace;
    placeBar(bar);
    selectPattern(bar);
}

void closeBar()
{
    FindState* state = viewState.find;
    if (state == nullptr || state->bar == NULLHANDLE)
        return;
    readBarFields(*state);
    const HWND bar = state->bar;
    state->bar = NULLHANDLE;
    WinDestroyWindow(bar);
}
