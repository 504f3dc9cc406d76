// Keyboard navigation: the keys that move the cursor or the view. The WM_CHAR
// dispatch (keys.h) hands each key here or to editing.
#pragma once

#include "platform/pm.h"

// Backspace, Tab, Backtab and F8, whatever the modifiers: TRUE when `vk` is
// one of them.
BOOL alwaysTakenMove(HWND hwnd, USHORT vk);
// A virtual key without a character, without and with Ctrl.
void plainMove(HWND hwnd, USHORT vk);
void ctrlMove(HWND hwnd, USHORT vk);
// Enter: TRUE when it moves to the next row's hex or character area; on
// the other columns it is an ordinary typed character.
BOOL enterMove(HWND hwnd);
