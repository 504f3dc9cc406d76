// The settings file: window position and font, in a profile of the program's.
#pragma once

#include "platform/pm.h"

BOOL saveWindowPos(PCSZ path, HAB hab, HWND frame);
BOOL restoreWindowPos(PCSZ path, HAB hab, HWND frame);
BOOL saveFontName(PCSZ path, HAB hab, PCSZ text);
BOOL readFontName(PCSZ path, HAB hab, CHAR* buffer, ULONG size);
// Where the settings file `iniPath` (the program's path with ".INI") is
// kept: there, beside the program, in the build tree and in a portable
// copy; in the user's settings folder for a program that is installed;
// nowhere ("") when there is no such folder.
void placeSettingsFile(CHAR (&iniPath)[CCHMAXPATH]);
// The Options menu's options (hex digits that run on, control bytes as
// dots), read at creation and stored with the rest; a missing or foreign
// entry reads as off.
void readEditOptions(PCSZ path, HAB hab);
BOOL saveEditOptions(PCSZ path, HAB hab);
// WM_SAVEAPPLICATION: stores the frame position, the font and the options.
void saveSettings(HWND hwnd);
