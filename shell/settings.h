// The settings file: window position and font, in a profile beside the program.
#pragma once

#include "platform/pm.h"

BOOL saveWindowPos(PCSZ path, HAB hab, HWND frame);
BOOL restoreWindowPos(PCSZ path, HAB hab, HWND frame);
BOOL saveFontName(PCSZ path, HAB hab, PCSZ text);
BOOL readFontName(PCSZ path, HAB hab, CHAR* buffer, ULONG size);
// WM_SAVEAPPLICATION: stores the frame position and the font.
void saveSettings(HWND hwnd);
