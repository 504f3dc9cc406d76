// The ids of the program's resources and of their parts, the menu commands
// they carry and the program's name: what the resources and the code that
// answers them share.
#pragma once

#include "platform/pm.h"

constexpr const char* APP_NAME = "Quarnix";  // class name, box and window title

constexpr ULONG ID_MAINWINDOW = 1;    // the main frame's menu and icon
constexpr USHORT IDD_ABOUT = 180;     // the About dialog (also the command IDM_ABOUT)
constexpr USHORT IDC_VERSION = 190;   // its name and version
constexpr USHORT IDC_NOTICE1 = 102;   // its maker's notice, two lines
constexpr USHORT IDC_NOTICE2 = 103;
constexpr ULONG ID_HELPTABLE = 300;
constexpr USHORT IDD_SAVING = 400;      // the progress of a long save, with Cancel
constexpr USHORT IDC_SAVEDFILE = 401;   // the file it saves
constexpr USHORT IDC_SAVEDPART = 402;   // how much of it is written

// Menu commands: the menu's items and the WM_COMMAND ids they send.
constexpr USHORT IDM_FILE = 100;
constexpr USHORT IDM_OPTIONS = 110;
constexpr USHORT IDM_NEW = 115;
constexpr USHORT IDM_OPEN = 120;
constexpr USHORT IDM_SAVE = 130;
constexpr USHORT IDM_SAVEAS = 140;
constexpr USHORT IDM_FONT = 150;
constexpr USHORT IDM_HELP = 170;
constexpr USHORT IDM_ABOUT = 180;
constexpr USHORT IDM_ASCIITABLE = 210;
constexpr USHORT IDM_EXIT = 220;
constexpr USHORT IDM_HELPCONTENTS = 307;
constexpr USHORT IDM_HELPINDEX = 310;
constexpr USHORT IDM_HELPGENERAL = 320;
constexpr USHORT IDM_HELPKEYS = 330;
constexpr USHORT IDM_HELPUSING = 340;

// The Edit menu and the options of the Options menu, from 400 on so that
// they meet none of the ids above. The find items belong to the search; the
// menu shows them disabled until it can act.
constexpr USHORT IDM_EDIT = 400;
constexpr USHORT IDM_UNDO = 401;
constexpr USHORT IDM_REDO = 402;
constexpr USHORT IDM_CUT = 403;
constexpr USHORT IDM_COPY = 404;
constexpr USHORT IDM_COPYHEX = 405;
constexpr USHORT IDM_PASTE = 406;
constexpr USHORT IDM_DELETE = 407;
constexpr USHORT IDM_SELECTALL = 408;
constexpr USHORT IDM_FIND = 410;
constexpr USHORT IDM_FINDNEXT = 411;
constexpr USHORT IDM_FINDPREV = 412;
constexpr USHORT IDM_REPLACE = 413;
constexpr USHORT IDM_GOTO = 414;
constexpr USHORT IDM_HEXRUNON = 420;
constexpr USHORT IDM_CONTROLDOTS = 421;
constexpr USHORT IDM_HIGHCONTRAST = 422;

// The find bar and the replace bar (one dialog procedure: the replace bar
// is the find bar with a replacement), shown beside the main window, and
// the Go to Offset dialog, modal. Their controls' ids are the same in both
// bars.
constexpr USHORT IDD_FIND = 430;
constexpr USHORT IDD_REPLACE = 431;
constexpr USHORT IDD_GOTO = 440;
constexpr USHORT IDC_PATTERN_LABEL = 450;
constexpr USHORT IDC_PATTERN = 451;
constexpr USHORT IDC_REPLACEMENT_LABEL = 452;
constexpr USHORT IDC_REPLACEMENT = 453;
constexpr USHORT IDC_ENCODING_LABEL = 454;
constexpr USHORT IDC_ENCODING = 455;
constexpr USHORT IDC_IGNORECASE = 456;
constexpr USHORT IDC_FINDNEXT = 460;  // the default push button
constexpr USHORT IDC_FINDPREV = 461;
constexpr USHORT IDC_FINDALL = 462;
constexpr USHORT IDC_REPLACEONE = 463;
constexpr USHORT IDC_REPLACEALL = 464;
constexpr USHORT IDC_OFFSET_LABEL = 470;
constexpr USHORT IDC_OFFSET = 471;
constexpr USHORT IDC_OFFSETHEX = 472;
constexpr USHORT IDC_OFFSETDECIMAL = 473;
constexpr USHORT IDC_OFFSET_NOTE = 474;

// Drawn in icon.cpp.
extern const ICONTEMPLATE programIcon;
// The character that stands for each colour of the icon's palette, in its
// order, where a picture of the icon is drawn in characters (the resource in
// icon.cpp, the icon theme's other sizes in desktop/icons.cpp); a blank is
// the background.
constexpr char ICON_PALETTE_KEYS[] = "KbntmpogGBNCRPYW";
