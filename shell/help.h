// Online help: the help instance, the Help commands and the help key.
#pragma once

#include "platform/pm.h"

constexpr USHORT IDP_KEYSHELP = 1000;  // the keys help panel
constexpr USHORT IDP_EXTHELP = 2000;   // the general help of the main window

// UM_INITHELP: creates the help instance on the library at `libraryPath`
// and ties it to the frame; "Help Init Error" when there is none to be had.
void initHelp(HWND hwnd, PCSZ libraryPath);
// WM_COMMAND: TRUE for a Help command, after asking the help instance for
// its view (the command then gets default processing).
BOOL runHelpCommand(HWND hwnd, USHORT id);
// WM_HELP: the help key asks for the contents.
void helpKey(HWND hwnd);
// The end of the run: untie the instance from the frame, then remove it.
void endHelp();
