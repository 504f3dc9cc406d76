// quarnix-dialog-check: a small program on the layer and the real window,
// for the end-to-end test of a dialog beside its owner. Its frame "Dialog
// check" shows the tests' dialog with every control ("Find") beside it, and
// the program prints on standard output, a line each, as they come:
//
//   client key C   a character typed in the frame's client
//   entry TEXT     the text of the dialog's entry field after a change, UTF-8
//   dialog key VK  a key the dialog's controls did not take (its virtual key)
//   command ID     a command of the dialog (a push button, Enter, Escape)
//   hidden         the dialog was dismissed (Escape, Cancel)
//
// "q" typed in the client ends it.
#include "devices/qt/qt_device.h"
#include "tests/support/every_control.h"

#include <QApplication>

#include <cstdio>
#include <string>

namespace {

using namespace every_control;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

MRESULT checkDialogProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        for (const char* encoding : {"Latin-1", "UTF-8", "UTF-16LE", "UTF-16BE"})
            WinSendDlgItemMsg(dialog, ENCODING, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                              MPFROMP(encoding));
        WinSendDlgItemMsg(dialog, ENCODING, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE));
        WinSendDlgItemMsg(dialog, FORWARD, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        WinSendDlgItemMsg(dialog, TEXT, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        break;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == PATTERN && SHORT2FROMMP(mp1) == EN_CHANGE) {
            char text[256];
            queryEntryFieldUtf8(WinWindowFromID(dialog, PATTERN), sizeof text, text);
            say(std::string("entry ") + text);
        }
        return nullptr;
    case WM_CHAR:
        if (!(SHORT1FROMMP(mp1) & KC_KEYUP))
            say("dialog key " + std::to_string(SHORT2FROMMP(mp2)));
        break;
    case WM_COMMAND:
        say("command " + std::to_string(SHORT1FROMMP(mp1)));
        if (SHORT1FROMMP(mp1) == FIND)
            return nullptr;  // answered in the dialog, which stays
        WinDefDlgProc(dialog, msg, mp1, mp2);
        say("hidden");
        return nullptr;
    default:
        break;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

MRESULT checkClientProc(HWND client, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_CHAR) && !(SHORT1FROMMP(mp1) & KC_KEYUP)) {
        const auto typed = static_cast<char>(SHORT1FROMMP(mp2));
        say(std::string("client key ") + typed);
        if (typed == 'q')
            WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
        return nullptr;
    }
    return WinDefWindowProc(client, msg, mp1, mp2);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    pm::qt::QtDevice device;
    pm::installDevice(&device);
    const HAB hab = WinInitialize(0);
    const HMQ queue = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "DialogCheck", checkClientProc, 0, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND client = NULLHANDLE;
    const HWND frame =
        WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "DialogCheck", "Dialog check", 0, NULLHANDLE, 0, &client);
    WinSetWindowPos(frame, HWND_TOP, 40, 300, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);

    // Beside the frame, its top at the frame's top.
    const HWND dialog = WinCreateDlg(HWND_DESKTOP, client, checkDialogProc, &TEMPLATE, nullptr);
    SWP owner{};
    SWP shown{};
    WinQueryWindowPos(frame, &owner);
    WinQueryWindowPos(dialog, &shown);
    WinSetWindowPos(dialog, HWND_TOP, owner.x + owner.cx + 10, owner.y + owner.cy - shown.cy, 0, 0,
                    SWP_MOVE | SWP_SHOW);

    QMSG q{};
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &q);
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(queue);
    WinTerminate(hab);
    return 0;
}
