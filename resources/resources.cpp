// The program's resources: the main window's menu, the About dialog, the
// progress of a long save, the help table, and the table the window system
// finds them in (the icon is drawn in icon.cpp). Texts are in code page 437.
#include "resources/resources.h"

#include <iterator>

namespace {

// --- The menu (RT_MENU 1) ---------------------------------------------------
// "~" marks the mnemonic; the window system shows the text after a tab
// right-aligned as the key name. There is no accelerator table: F2, F3 and
// the Ctrl keys are keys of the client, F1 the help key.

constexpr MENUITEMTEMPLATE SEPARATOR = {MIS_SEPARATOR, MIA_DISABLED, MID_NONE, nullptr, {}};

constexpr MENUITEMTEMPLATE FILE_MENU[] = {
    {MIS_TEXT, 0, IDM_NEW, "~New\tCtrl+N", {}},
    {MIS_TEXT, 0, IDM_OPEN, "~Open\tCtrl+O", {}},
    {MIS_TEXT, 0, IDM_SAVE, "~Save\tF2, Ctrl+S", {}},
    {MIS_TEXT, 0, IDM_SAVEAS, "Save ~As\tCtrl+Shift+S", {}},
    SEPARATOR,
    {MIS_TEXT, 0, IDM_EXIT, "~Exit\tF3, Ctrl+Q", {}},
};

// Each item is disabled while it cannot act (the program keeps the states);
// the find items can always act.
constexpr MENUITEMTEMPLATE EDIT_MENU[] = {
    {MIS_TEXT, MIA_DISABLED, IDM_UNDO, "~Undo\tCtrl+Z", {}},
    {MIS_TEXT, MIA_DISABLED, IDM_REDO, "~Redo\tCtrl+Y", {}},
    SEPARATOR,
    {MIS_TEXT, 0, IDM_CUT, "Cu~t\tCtrl+X", {}},
    {MIS_TEXT, 0, IDM_COPY, "~Copy\tCtrl+C", {}},
    {MIS_TEXT, 0, IDM_COPYHEX, "Copy as ~Hex", {}},
    {MIS_TEXT, 0, IDM_PASTE, "~Paste\tCtrl+V", {}},
    {MIS_TEXT, 0, IDM_DELETE, "~Delete\tDel", {}},
    SEPARATOR,
    {MIS_TEXT, 0, IDM_SELECTALL, "Select ~All\tCtrl+A", {}},
    SEPARATOR,
    {MIS_TEXT, 0, IDM_FIND, "~Find...\tCtrl+F", {}},
    {MIS_TEXT, 0, IDM_FINDNEXT, "Find ~Next\tCtrl+G", {}},
    {MIS_TEXT, 0, IDM_FINDPREV, "Find Pre~vious\tCtrl+Shift+G", {}},
    {MIS_TEXT, 0, IDM_REPLACE, "R~eplace...\tCtrl+H", {}},
    {MIS_TEXT, 0, IDM_GOTO, "~Go to Offset...\tCtrl+J", {}},
};

constexpr MENUITEMTEMPLATE OPTIONS_MENU[] = {
    {MIS_TEXT, 0, IDM_FONT, "~Font", {}},
    {MIS_TEXT, 0, IDM_ASCIITABLE, "~ASCII Table", {}},
    SEPARATOR,
    {MIS_TEXT, 0, IDM_HEXRUNON, "Hex digits ~run on", {}},
    {MIS_TEXT, 0, IDM_CONTROLDOTS, "Control bytes as ~dots", {}},
    {MIS_TEXT, 0, IDM_HIGHCONTRAST, "High ~contrast", {}},
};

constexpr MENUITEMTEMPLATE HELP_MENU[] = {
    {MIS_TEXT, 0, IDM_HELPCONTENTS, "~Contents\tF1", {}},
    {MIS_TEXT, 0, IDM_HELPINDEX, "~Index", {}},
    {MIS_TEXT, 0, IDM_HELPGENERAL, "~General help", {}},
    {MIS_TEXT, 0, IDM_HELPKEYS, "~Keys help", {}},
    {MIS_TEXT, 0, IDM_HELPUSING, "~Using help", {}},
    SEPARATOR,
    {MIS_TEXT, 0, IDM_ABOUT, "~About", {}},
};

constexpr MENUITEMTEMPLATE ACTION_BAR[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_FILE, "~File", {FILE_MENU, std::size(FILE_MENU)}},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_EDIT, "~Edit", {EDIT_MENU, std::size(EDIT_MENU)}},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_OPTIONS, "~Options", {OPTIONS_MENU, std::size(OPTIONS_MENU)}},
    {MIS_TEXT | MIS_SUBMENU, 0, IDM_HELP, "~Help", {HELP_MENU, std::size(HELP_MENU)}},
};

constexpr MENUTEMPLATE MAIN_MENU = {ACTION_BAR, std::size(ACTION_BAR)};

// --- The About dialog (RT_DIALOG 180) ----------------------------------------
// Dialog units, y upward. The title and the version text are set when the
// dialog starts.

constexpr ULONG STATIC_TEXT_STYLE = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER | DT_MNEMONIC;

constexpr DLGITEMTEMPLATE ABOUT_CONTROLS[] = {
    {WC_BUTTON, DID_OK, "OK", 65, 5, 51, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0},
    {WC_STATIC, IDC_VERSION, "Quarnix", 15, 80, 150, 10, STATIC_TEXT_STYLE, 0},
    {WC_STATIC, IDC_NOTICE1, "Made by the Quarnix developers", 14, 53, 153, 8, STATIC_TEXT_STYLE, 0},
    {WC_STATIC, IDC_NOTICE2, "Copyright 2026, all rights reserved", 12, 36, 156, 8, STATIC_TEXT_STYLE, 0},
};

constexpr DLGTEMPLATE ABOUT_DIALOG = {
    {WC_FRAME, IDD_ABOUT, "", 6, 58, 180, 107, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR | FCF_SYSMENU},
    ABOUT_CONTROLS,
    std::size(ABOUT_CONTROLS),
};

// --- The find bar, the replace bar (RT_DIALOG 430, 431) and Go to (440) ---
// Shown beside the main window, which the program places them by; the
// frame holds the title bar in its top 20 units. Each static text stands
// just before the field or list it names. A drop-down list's rectangle
// holds its open list below it.

constexpr ULONG LABEL_STYLE = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_MNEMONIC;
constexpr ULONG FIELD_STYLE = WS_VISIBLE | WS_TABSTOP;
constexpr ULONG LIST_STYLE = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr ULONG CHECK_STYLE = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr ULONG BUTTON_STYLE = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG DEFAULT_BUTTON_STYLE = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT;
constexpr ULONG BAR_FRAME_STYLE = WS_CLIPSIBLINGS | FS_DLGBORDER;
constexpr ULONG BAR_FRAME_FLAGS = FCF_TITLEBAR | FCF_SYSMENU;

constexpr DLGITEMTEMPLATE FIND_CONTROLS[] = {
    {WC_STATIC, IDC_PATTERN_LABEL, "~Find:", 4, 52, 54, 8, LABEL_STYLE, 0},
    {WC_ENTRYFIELD, IDC_PATTERN, "", 60, 50, 120, 12, FIELD_STYLE, 0},
    {WC_STATIC, IDC_ENCODING_LABEL, "~Encoding:", 4, 36, 54, 8, LABEL_STYLE, 0},
    {WC_COMBOBOX, IDC_ENCODING, "", 60, 4, 120, 42, LIST_STYLE, 0},
    {WC_BUTTON, IDC_IGNORECASE, "~Ignore case", 186, 18, 74, 10, CHECK_STYLE, 0},
    {WC_BUTTON, IDC_FINDNEXT, "Find ~Next", 186, 49, 74, 14, DEFAULT_BUTTON_STYLE, 0},
    {WC_BUTTON, IDC_FINDPREV, "Find ~Previous", 262, 49, 74, 14, BUTTON_STYLE, 0},
    {WC_BUTTON, IDC_FINDALL, "Find ~All", 186, 33, 74, 14, BUTTON_STYLE, 0},
    {WC_BUTTON, DID_CANCEL, "Close", 262, 33, 74, 14, BUTTON_STYLE, 0},
};

constexpr DLGTEMPLATE FIND_DIALOG = {
    {WC_FRAME, IDD_FIND, "Find", 0, 0, 340, 84, BAR_FRAME_STYLE, BAR_FRAME_FLAGS},
    FIND_CONTROLS,
    std::size(FIND_CONTROLS),
};

constexpr DLGITEMTEMPLATE REPLACE_CONTROLS[] = {
    {WC_STATIC, IDC_PATTERN_LABEL, "~Find:", 4, 68, 54, 8, LABEL_STYLE, 0},
    {WC_ENTRYFIELD, IDC_PATTERN, "", 60, 66, 120, 12, FIELD_STYLE, 0},
    {WC_STATIC, IDC_REPLACEMENT_LABEL, "Replace ~with:", 4, 52, 54, 8, LABEL_STYLE, 0},
    {WC_ENTRYFIELD, IDC_REPLACEMENT, "", 60, 50, 120, 12, FIELD_STYLE, 0},
    {WC_STATIC, IDC_ENCODING_LABEL, "~Encoding:", 4, 36, 54, 8, LABEL_STYLE, 0},
    {WC_COMBOBOX, IDC_ENCODING, "", 60, 4, 120, 42, LIST_STYLE, 0},
    {WC_BUTTON, IDC_IGNORECASE, "~Ignore case", 186, 18, 74, 10, CHECK_STYLE, 0},
    {WC_BUTTON, IDC_FINDNEXT, "Find ~Next", 186, 65, 74, 14, DEFAULT_BUTTON_STYLE, 0},
    {WC_BUTTON, IDC_FINDPREV, "Find ~Previous", 262, 65, 74, 14, BUTTON_STYLE, 0},
    {WC_BUTTON, IDC_REPLACEONE, "~Replace", 186, 49, 74, 14, BUTTON_STYLE, 0},
    {WC_BUTTON, IDC_REPLACEALL, "Replace A~ll", 262, 49, 74, 14, BUTTON_STYLE, 0},
    {WC_BUTTON, IDC_FINDALL, "Find ~All", 186, 33, 74, 14, BUTTON_STYLE, 0},
    {WC_BUTTON, DID_CANCEL, "Close", 262, 33, 74, 14, BUTTON_STYLE, 0},
};

constexpr DLGTEMPLATE REPLACE_DIALOG = {
    {WC_FRAME, IDD_REPLACE, "Find and Replace", 0, 0, 340, 100, BAR_FRAME_STYLE, BAR_FRAME_FLAGS},
    REPLACE_CONTROLS,
    std::size(REPLACE_CONTROLS),
};

constexpr DLGITEMTEMPLATE GOTO_CONTROLS[] = {
    {WC_STATIC, IDC_OFFSET_LABEL, "~Offset:", 4, 52, 40, 8, LABEL_STYLE, 0},
    {WC_ENTRYFIELD, IDC_OFFSET, "", 46, 50, 170, 12, FIELD_STYLE, 0},
    {WC_BUTTON, IDC_OFFSETHEX, "~Hexadecimal", 46, 36, 70, 10, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, IDC_OFFSETDECIMAL, "~Decimal", 120, 36, 60, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {WC_STATIC, IDC_OFFSET_NOTE, "0x1F0 is hex, 496. decimal; +10 and -10 move", 4, 22, 212, 8,
     WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 0},
    {WC_BUTTON, DID_OK, "OK", 104, 4, 54, 14, DEFAULT_BUTTON_STYLE, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 162, 4, 54, 14, BUTTON_STYLE, 0},
};

constexpr DLGTEMPLATE GOTO_DIALOG = {
    {WC_FRAME, IDD_GOTO, "Go to Offset", 0, 0, 220, 84, BAR_FRAME_STYLE, BAR_FRAME_FLAGS},
    GOTO_CONTROLS,
    std::size(GOTO_CONTROLS),
};

// --- The progress of a long save (RT_DIALOG 400) ------------------------------
// The file's name and how much is written are set as the save goes on.

constexpr ULONG LEFT_TEXT_STYLE = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT;

constexpr DLGITEMTEMPLATE SAVING_CONTROLS[] = {
    {WC_STATIC, IDC_SAVEDFILE, "", 8, 42, 184, 8, LEFT_TEXT_STYLE, 0},
    {WC_STATIC, IDC_SAVEDPART, "", 8, 28, 184, 8, LEFT_TEXT_STYLE, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 74, 6, 52, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0},
};

constexpr DLGTEMPLATE SAVING_DIALOG = {
    {WC_FRAME, IDD_SAVING, "Saving", 6, 58, 200, 60, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR | FCF_SYSMENU},
    SAVING_CONTROLS,
    std::size(SAVING_CONTROLS),
};

// --- The help table (RT_HELPTABLE 300) ---------------------------------------
// Ten little-endian bytes: the main frame's window id 1, its help subtable
// as resource id 0 (none: 0xFFFF in the high half marks a resource id), its
// extended help panel 2000, and the window id 0 that ends the table.

constexpr BYTE HELP_TABLE[] = {
    0x01, 0x00,              // application window id 1
    0x00, 0x00, 0xFF, 0xFF,  // help subtable 0xFFFF0000
    0xD0, 0x07,              // extended help panel 2000
    0x00, 0x00,              // end of the table
};

static_assert(sizeof HELP_TABLE == 10);
static_assert(SEPARATOR.id == 0xFFFF);
static_assert(ABOUT_DIALOG.frame.style == 0x94000080);
static_assert(ABOUT_CONTROLS[0].style == 0x80020400);
static_assert(STATIC_TEXT_STYLE == 0x80012101);

constexpr RESOURCE ENTRIES[] = {
    {RT_POINTER, ID_MAINWINDOW, &programIcon, sizeof programIcon},
    {RT_MENU, ID_MAINWINDOW, &MAIN_MENU, sizeof MAIN_MENU},
    {RT_DIALOG, IDD_ABOUT, &ABOUT_DIALOG, sizeof ABOUT_DIALOG},
    {RT_DIALOG, IDD_FIND, &FIND_DIALOG, sizeof FIND_DIALOG},
    {RT_DIALOG, IDD_REPLACE, &REPLACE_DIALOG, sizeof REPLACE_DIALOG},
    {RT_DIALOG, IDD_GOTO, &GOTO_DIALOG, sizeof GOTO_DIALOG},
    {RT_DIALOG, IDD_SAVING, &SAVING_DIALOG, sizeof SAVING_DIALOG},
    {RT_HELPTABLE, ID_HELPTABLE, HELP_TABLE, sizeof HELP_TABLE},
};

}  // namespace

constexpr RESOURCETABLE programResources = {ENTRIES, std::size(ENTRIES)};
