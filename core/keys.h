// The WM_CHAR dispatch: which keys move (navigation) and which edit.
#pragma once

#include "platform/pm.h"

// WM_CHAR: TRUE when the message returns 0 without default processing.
BOOL handleKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
