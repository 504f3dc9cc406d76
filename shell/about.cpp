// The About dialog: the program's name and version and its maker's notice,
// closed with OK, Escape or the system menu's Close.
#include "shell/about.h"

#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <cstdio>

namespace {

constexpr size_t TITLE_SIZE = 52;
// The build's version (the project's in CMakeLists.txt), the one that
// --version and the package show.
constexpr const char* VERSION_TEXT = "Quarnix V" QUARNIX_VERSION;

}  // namespace

void showAbout(HWND client)
{
    ViewState& vs = viewState;
    // What the dialog ended with does not matter: it only shows.
    if (WinDlgBox(HWND_DESKTOP, client, aboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr) == DID_ERROR)
        reportApiError(vs.hab, client, "dlgbox");
}

MRESULT aboutDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        CHAR title[TITLE_SIZE];
        std::snprintf(title, sizeof title, "About %s", APP_NAME);
        WinSetWindowText(dialog, title);
        WinSetWindowText(WinWindowFromID(dialog, IDC_VERSION), VERSION_TEXT);
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}
