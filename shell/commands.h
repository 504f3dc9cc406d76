// Menu commands and closing.
#pragma once

#include "platform/pm.h"

// WM_COMMAND: TRUE when the command returns 0 without default processing.
BOOL runCommand(HWND hwnd, USHORT id);
// WM_CLOSE: FALSE when the user keeps the document (the message returns 0).
BOOL closeWindow(HWND hwnd);
// TRUE when the caller may throw the document away.
BOOL confirmDiscard(HWND owner, BOOL modified);
// DM_DROP: a dropped file is opened as File > Open opens it.
void dropFile(HWND hwnd, PDRAGINFO info);
