// The Edit menu's commands and the options of the Options menu, and the
// states of their items.
#pragma once

#include "platform/pm.h"

// WM_COMMAND for the Edit menu's items and the options; FALSE for any
// other command.
BOOL runEditCommand(HWND hwnd, USHORT id);
// Disables the Edit items that cannot act now and checks the options that
// are on; the window system passes on only what changed.
void refreshMenuStates(HWND hwnd);
