// The client window procedure: one branch per message, each handing the
// message to the module that owns it.
#pragma once

#include "platform/pm.h"

MRESULT clientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
