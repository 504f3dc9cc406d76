// quarnix-frame-probe: a small program of its own on the window-system layer
// and the real window, for the end-to-end test of a frame's controls.
//
// Its frame has a menu, a vertical scroll bar and a status line, and its
// client fits itself to whole cells of the default font after every size
// change, as the editor's does. It draws a few lines, one of them
// highlighted in colour; F5 copies (a text and raw bytes, both promised and
// rendered only when pasted), F6 pastes text; a press of button 1 takes the
// capture until the release; Options > Mark checks and unchecks its item.
// Everything it receives is said on standard output, one line each:
//   layout SCROLLBAR STATUSLINE   the controls' sizes, once
//   fit WIDTH HEIGHT              the client at an exact fit
//   vscroll COMMAND POSITION      WM_VSCROLL
//   down|up X Y KEYS              WM_BUTTON1DOWN, WM_BUTTON1UP
//   drag X Y                      WM_MOUSEMOVE while it holds the capture
//   render FORMAT                 WM_RENDERFMT
//   destroyclipboard              WM_DESTROYCLIPBOARD
//   paste TEXT                    what F6 read (bytes outside ASCII as \xHH)
//   mark 0|1                      the menu item's check mark after a choice
#include "devices/qt/qt_device.h"
#include "platform/pm.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr USHORT IDM_OPTIONS = 10;
constexpr USHORT IDM_MARK = 11;
constexpr ULONG UM_FIT = WM_USER + 1;
constexpr USHORT FIELD_SIZE = 1;
constexpr USHORT FIELD_PASTE = 2;
constexpr LONG CELL_X = 8;
constexpr LONG CELL_Y = 16;
constexpr LONG DESCENDER = 4;
constexpr const char* COPIED_TEXT = "Quarnix \x84 copy";
constexpr char COPIED_BYTES[] = {'\x00', '\xFF', 'A'};

constexpr MENUITEMTEMPLATE OPTIONS_MENU[] = {{MIS_TEXT, 0, IDM_MARK, "~Mark", {}}};
constexpr MENUITEMTEMPLATE BAR[] = {{MIS_TEXT | MIS_SUBMENU, 0, IDM_OPTIONS, "~Options", {OPTIONS_MENU, 1}}};
constexpr MENUTEMPLATE MENU = {BAR, 1};
constexpr RESOURCE ENTRIES[] = {{RT_MENU, 1, &MENU, sizeof MENU}};

HAB hab = NULLHANDLE;
HWND frame = NULLHANDLE;
ATOM octets = 0;
SHORT position = 0;
LONG clientWidth = 0;
LONG clientHeight = 0;
bool marked = false;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string visible(const char* text)
{
    std::string shown;
    for (const char* c = text; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        shown += byte >= 0x20 && byte < 0x7F ? std::string(1, *c) : std::string(hex);
    }
    return shown;
}

HWND control(ULONG id) { return WinWindowFromID(frame, id); }

void sayLayout(HWND client)
{
    RECTL extra{0, 0, 0, 0};
    WinCalcFrameRect(frame, &extra, FALSE);
    const LONG border = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    SWP swp{};
    WinQueryWindowPos(client, &swp);
    say("layout " + std::to_string(extra.xRight - extra.xLeft - 2 * border) + " " + std::to_string(swp.y - border));
}

// The client snaps to whole cells, as the editor's does on UM_RELAYOUT.
void fit()
{
    const LONG columns = std::max<LONG>(1, clientWidth / CELL_X);
    const LONG lines = std::max<LONG>(1, (clientHeight - DESCENDER) / CELL_Y);
    RECTL r{0, 0, columns * CELL_X, lines * CELL_Y + DESCENDER};
    WinCalcFrameRect(frame, &r, FALSE);
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    WinSetWindowPos(frame, HWND_TOP, swp.x, swp.y, r.xRight - r.xLeft, r.yTop - r.yBottom, SWP_SIZE | SWP_MOVE);
}

void sized(HWND client, MPARAM mp2)
{
    clientWidth = SHORT1FROMMP(mp2);
    clientHeight = SHORT2FROMMP(mp2);
    if (clientWidth % CELL_X != 0 || (clientHeight - DESCENDER) % CELL_Y != 0) {
        WinPostMsg(client, UM_FIT, nullptr, nullptr);
        return;
    }
    say("fit " + std::to_string(clientWidth) + " " + std::to_string(clientHeight));
    const std::string size = std::to_string(clientWidth / CELL_X) + "x" + std::to_string(clientHeight / CELL_Y);
    WinSendMsg(control(FID_STATUSLINE), SLM_SETFIELDTEXT, MPFROMSHORT(FIELD_SIZE), MPFROMP(size.c_str()));
}

void paint(HWND client)
{
    RECTL area{};
    const HPS hps = WinBeginPaint(client, NULLHANDLE, &area);
    GpiErase(hps);
    for (LONG line = 0; (line + 1) * CELL_Y <= clientHeight; ++line) {
        const std::string text = "line " + std::to_string(line) + " of the probe, highlighted in the middle";
        POINTL at{0, clientHeight - (line + 1) * CELL_Y};
        GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), text.c_str());
        if (line == 1) {
            GpiSetColor(hps, CLR_WHITE);
            GpiSetBackColor(hps, CLR_DARKBLUE);
            GpiSetBackMix(hps, BM_OVERPAINT);
            at.x = 5 * CELL_X;
            GpiCharStringAt(hps, &at, 12, text.c_str() + 5);
            GpiSetBackMix(hps, BM_LEAVEALONE);
            GpiSetColor(hps, CLR_DEFAULT);
        }
    }
    WinEndPaint(hps);
}

void copy(HWND client)
{
    WinOpenClipbrd(hab);
    WinEmptyClipbrd(hab);
    WinSetClipbrdOwner(hab, client);
    WinSetClipbrdData(hab, 0, CF_TEXT, CFI_POINTER);
    WinSetClipbrdData(hab, 0, octets, CFI_POINTER);
    WinCloseClipbrd(hab);
}

void render(ULONG format)
{
    say("render " + std::to_string(format));
    const bool text = format == CF_TEXT;
    const std::size_t size = text ? std::strlen(COPIED_TEXT) + 1 : sizeof COPIED_BYTES;
    BYTE* block = newClipboardBlock(size);
    std::memcpy(block, text ? COPIED_TEXT : COPIED_BYTES, size);
    if (!WinSetClipbrdData(hab, reinterpret_cast<ULONG_PTR>(block), format, CFI_POINTER))
        freeClipboardBlock(block);
}

void paste()
{
    WinOpenClipbrd(hab);
    const ULONG_PTR data = WinQueryClipbrdData(hab, CF_TEXT);
    const std::string text = data ? reinterpret_cast<const char*>(data) : "";
    WinCloseClipbrd(hab);
    say("paste " + visible(text.c_str()));
    WinSendMsg(control(FID_STATUSLINE), SLM_SETFIELDTEXT, MPFROMSHORT(FIELD_PASTE), MPFROMP(text.c_str()));
}

void scrolled(MPARAM mp2)
{
    const USHORT command = SHORT2FROMMP(mp2);
    const auto at = static_cast<SHORT>(SHORT1FROMMP(mp2));
    say("vscroll " + std::to_string(command) + " " + std::to_string(at));
    switch (command) {
    case SB_LINEUP: position = static_cast<SHORT>(position - 1); break;
    case SB_LINEDOWN: position = static_cast<SHORT>(position + 1); break;
    case SB_PAGEUP: position = static_cast<SHORT>(position - 10); break;
    case SB_PAGEDOWN: position = static_cast<SHORT>(position + 10); break;
    case SB_SLIDERPOSITION: position = at; break;
    default: return;
    }
    WinSendMsg(control(FID_VERTSCROLL), SBM_SETPOS, MPFROMSHORT(static_cast<USHORT>(position)), nullptr);
    position = static_cast<SHORT>(LONGFROMMR(WinSendMsg(control(FID_VERTSCROLL), SBM_QUERYPOS, nullptr, nullptr)));
}

std::string point(MPARAM mp1)
{
    return std::to_string(static_cast<SHORT>(SHORT1FROMMP(mp1))) + " " +
           std::to_string(static_cast<SHORT>(SHORT2FROMMP(mp1)));
}

MRESULT probeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SIZE:
        sized(hwnd, mp2);
        return nullptr;
    case UM_FIT:
        fit();
        return nullptr;
    case WM_PAINT:
        paint(hwnd);
        return nullptr;
    case WM_VSCROLL:
        scrolled(mp2);
        return nullptr;
    case WM_BUTTON1DOWN:
        WinSetCapture(HWND_DESKTOP, hwnd);
        say("down " + point(mp1) + " " + std::to_string(SHORT2FROMMP(mp2)));
        break;
    case WM_BUTTON1UP:
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        say("up " + point(mp1) + " " + std::to_string(SHORT2FROMMP(mp2)));
        break;
    case WM_MOUSEMOVE:
        if (WinQueryCapture(HWND_DESKTOP) == hwnd)
            say("drag " + point(mp1));
        break;
    case WM_CHAR: {
        const USHORT fs = SHORT1FROMMP(mp1);
        const USHORT vk = SHORT2FROMMP(mp2);
        if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && vk == VK_F5)
            copy(hwnd);
        if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && vk == VK_F6)
            paste();
        return nullptr;
    }
    case WM_RENDERFMT:
        render(LONGFROMMP(mp1));
        return nullptr;
    case WM_DESTROYCLIPBOARD:
        say("destroyclipboard");
        return nullptr;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDM_MARK) {
            marked = !marked;
            WinCheckMenuItem(control(FID_MENU), IDM_MARK, marked ? TRUE : FALSE);
            say(std::string("mark ") + (marked ? "1" : "0"));
        }
        return nullptr;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

const RESOURCETABLE programResources = {ENTRIES, 1};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication application(argc, argv);
    pm::qt::QtDevice device;
    pm::installDevice(&device);

    hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Probe", probeProc, CS_SIZEREDRAW, 0);
    octets = WinAddAtom(WinQuerySystemAtomTable(), "application/octet-stream");
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_MENU |
                  FCF_VERTSCROLL | FCF_STATUSLINE | FCF_TASKLIST;
    HWND client = NULLHANDLE;
    frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Probe", "Quarnix probe", 0, NULLHANDLE, 1, &client);
    if (frame == NULLHANDLE)
        return 1;
    const HWND line = control(FID_STATUSLINE);
    WinSendMsg(line, SLM_ADDFIELD, MPFROM2SHORT(FIELD_SIZE, 8), MPFROMP("size"));
    WinSendMsg(line, SLM_ADDFIELD, MPFROM2SHORT(FIELD_PASTE, 0), MPFROMP("paste"));
    WinSendMsg(control(FID_VERTSCROLL), SBM_SETSCROLLBAR, MPFROMSHORT(0), MPFROM2SHORT(0, 100));
    WinSendMsg(control(FID_VERTSCROLL), SBM_SETTHUMBSIZE, MPFROM2SHORT(10, 110), nullptr);
    sayLayout(client);
    RECTL r{0, 0, 60 * CELL_X, 12 * CELL_Y + DESCENDER};
    WinCalcFrameRect(frame, &r, FALSE);
    WinSetWindowPos(frame, HWND_TOP, 40, 300, r.xRight - r.xLeft, r.yTop - r.yBottom,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);

    QMSG qmsg{};
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
