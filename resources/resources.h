// The ids of the program's resources and of their parts.
#pragma once

#include "platform/pm.h"

constexpr ULONG ID_MAINWINDOW = 1;    // the main frame's menu and icon
constexpr USHORT IDD_ABOUT = 180;     // the About dialog (also the command IDM_ABOUT)
constexpr USHORT IDC_VERSION = 190;   // its name and version
constexpr USHORT IDC_NOTICE1 = 102;   // its maker's notice, two lines
constexpr USHORT IDC_NOTICE2 = 103;
constexpr ULONG ID_HELPTABLE = 300;

// Drawn in icon.cpp.
extern const ICONTEMPLATE programIcon;
