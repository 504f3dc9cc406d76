// A dialog template with every control a dialog can hold, laid out as a
// find dialog would be: a pattern field and an encoding list, each named by
// the static text before it, a check box, two groups of radio buttons, a
// status line and two push buttons, the first the default. No two texts
// share a mnemonic: Alt with a letter reaches one control. The frame holds
// its title bar too: the controls stay 20 units below its top. The layer's,
// the devices' and the end-to-end tests make their dialogs from it.
#pragma once

#include "platform/pm.h"

namespace every_control {

constexpr USHORT DIALOG = 500;
constexpr USHORT PATTERN_LABEL = 501;
constexpr USHORT PATTERN = 502;
constexpr USHORT ENCODING_LABEL = 503;
constexpr USHORT ENCODING = 504;
constexpr USHORT IGNORE_CASE = 505;
constexpr USHORT FORWARD = 506;   // one group: the direction
constexpr USHORT BACKWARD = 507;
constexpr USHORT HEX = 508;       // another: what the pattern is
constexpr USHORT TEXT = 509;
constexpr USHORT STATUS = 510;
constexpr USHORT FIND = DID_OK;   // the default push button
constexpr USHORT CANCEL = DID_CANCEL;

constexpr ULONG LABEL = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_MNEMONIC;
constexpr ULONG FIRST_OF_GROUP = WS_VISIBLE | WS_GROUP | WS_TABSTOP;

inline constexpr DLGITEMTEMPLATE CONTROLS[] = {
    {WC_STATIC, PATTERN_LABEL, "~Pattern:", 4, 66, 40, 8, LABEL, 0},
    {WC_ENTRYFIELD, PATTERN, "", 46, 64, 150, 12, WS_VISIBLE | WS_TABSTOP, 0},
    {WC_STATIC, ENCODING_LABEL, "~Encoding:", 4, 50, 40, 8, LABEL, 0},
    // A drop-down list's height is its open list's too: it hangs below.
    {WC_COMBOBOX, ENCODING, "", 46, 10, 80, 48, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0},
    {WC_BUTTON, IGNORE_CASE, "~Ignore case", 134, 48, 70, 10, FIRST_OF_GROUP | BS_AUTOCHECKBOX, 0},
    {WC_BUTTON, FORWARD, "~Forward", 4, 34, 54, 10, FIRST_OF_GROUP | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, BACKWARD, "~Backward", 60, 34, 60, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, HEX, "~Hex", 124, 34, 44, 10, FIRST_OF_GROUP | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, TEXT, "~Text", 170, 34, 44, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {WC_STATIC, STATUS, "", 4, 20, 150, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 0},
    {WC_BUTTON, FIND, "Fi~nd", 170, 4, 30, 14, FIRST_OF_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0},
    {WC_BUTTON, CANCEL, "Cancel", 204, 4, 32, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

inline constexpr DLGTEMPLATE TEMPLATE = {
    {WC_FRAME, DIALOG, "Find", 20, 30, 240, 96, WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR | FCF_SYSMENU},
    CONTROLS,
    sizeof CONTROLS / sizeof CONTROLS[0],
};

}  // namespace every_control
