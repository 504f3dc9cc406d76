// Message boxes and the report of a failed window-system call.
#pragma once

#include "platform/pm.h"

// An information box titled "Quarnix" with the text printed from `format`.
void infoBox(HWND owner, PCSZ format, ...) __attribute__((format(printf, 2, 3)));
// An error box with OK and Cancel, titled with the window's class name;
// Cancel sends WM_CLOSE to the window.
void errorBox(HWND window, PCSZ text);
// A four-line German report of the last failed call, shown with errorBox.
void reportApiError(HAB hab, HWND window, PCSZ callName);
