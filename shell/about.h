// The About dialog.
#pragma once

#include "platform/pm.h"

// IDM_ABOUT: runs the About dialog modally; a dialog that cannot be created
// is reported as a failed "dlgbox".
void showAbout(HWND client);
// The dialog's procedure: sets the title and the version text as the dialog
// starts, and leaves everything else to default processing.
MRESULT aboutDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
