// Online help: the help instance, the Help commands and the help key.
//
// The instance is created once, when UM_STARTUP sends UM_INITHELP, and read
// whole then; a library that cannot be used is said once ("Help Init
// Error") and the program runs on without help. Without an instance every
// request goes to NULLHANDLE, which answers 0, so nothing shows.
#include "shell/help.h"

#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <cstring>

namespace {

// The record's size as the help manager's callers state it.
constexpr ULONG HELPINIT_SIZE = 44;

CHAR helpWindowTitle[] = "Help for Quarnix";

struct HelpCommand {
    USHORT id;
    ULONG message;
    PCSZ failure;
};

constexpr HelpCommand HELP_COMMANDS[] = {
    {IDM_HELPCONTENTS, HM_HELP_CONTENTS, "help contents error"},
    {IDM_HELPINDEX, HM_HELP_INDEX, "help index error"},
    {IDM_HELPGENERAL, HM_EXT_HELP, "general help error"},
    {IDM_HELPKEYS, HM_KEYS_HELP, "keys help error"},
    // Panel 0: the help manager's own help on using help.
    {IDM_HELPUSING, HM_DISPLAY_HELP, "using help error"},
};

void askHelp(HWND hwnd, ULONG message, PCSZ failure)
{
    ViewState& vs = viewState;
    if (LONGFROMMR(WinSendMsg(vs.hwndHelp, message, nullptr, nullptr)) != 0)
        infoBox(hwnd, "%s", failure);
}

}  // namespace

void initHelp(HWND hwnd, PCSZ libraryPath)
{
    ViewState& vs = viewState;
    HELPINIT init;
    std::memset(&init, 0, sizeof init);
    init.cb = HELPINIT_SIZE;
    init.ulReturnCode = 0;
    init.pszTutorialName = nullptr;
    init.phtHelpTable = PHELPTABLEFROMID(static_cast<USHORT>(ID_HELPTABLE));
    init.hmodHelpTableModule = NULLHANDLE;
    init.pszHelpWindowTitle = helpWindowTitle;
    init.fShowPanelId = CMIC_HIDE_PANEL_ID;
    init.pszHelpLibraryName = const_cast<PSZ>(libraryPath);

    vs.hwndHelp = WinCreateHelpInstance(vs.hab, &init);
    if (vs.hwndHelp != NULLHANDLE && init.ulReturnCode != 0) {
        WinDestroyHelpInstance(vs.hwndHelp);
        vs.hwndHelp = NULLHANDLE;
    } else {
        // Also without an instance: the frame is then left without help.
        WinAssociateHelpInstance(vs.hwndHelp, vs.hwndFrame);
    }
    if (vs.hwndHelp == NULLHANDLE) {
        // While the box is open its own loop may fit the frame again; the
        // frame must not be activated over the box then.
        vs.helpErrorShowing = TRUE;
        infoBox(hwnd, "Help Init Error");
        vs.helpErrorShowing = FALSE;
    }
}

BOOL runHelpCommand(HWND hwnd, USHORT id)
{
    for (const HelpCommand& command : HELP_COMMANDS) {
        if (command.id == id) {
            askHelp(hwnd, command.message, command.failure);
            return TRUE;
        }
    }
    return FALSE;
}

void helpKey(HWND hwnd)
{
    askHelp(hwnd, HM_HELP_CONTENTS, "help contents error");
}

void endHelp()
{
    ViewState& vs = viewState;
    if (vs.hwndHelp == NULLHANDLE)
        return;
    WinAssociateHelpInstance(NULLHANDLE, vs.hwndFrame);
    WinDestroyHelpInstance(vs.hwndHelp);
}
