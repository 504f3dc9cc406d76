// The window-system calls the program is written against.
//
// Types, constants and entry points of our Presentation Manager layer. Record
// layouts that are stored in files or whose size the program states (SWP,
// FATTRS, FONTMETRICS) have fixed sizes, checked below; every numeric value
// that the program does not itself depend on is this layer's own choice.
//
// Index:
//   1. basic types and message parameters
//   2. records (POINTL, RECTL, SWP, QMSG, ERRINFO, fonts, dialogs, help)
//   3. constants: messages, key flags, virtual keys, styles, flags
//   4. resources: menu and dialog templates, icons, the program's table
//   5. calls: anchor and queue, windows, messages, geometry, painting,
//      cursor, pointer, boxes and dialogs, error information, profiles,
//      help manager
//   6. the layer's own calls: files, folders (no window-system counterpart),
//      an entry field's text in UTF-8, worker threads
//   7. frame controls (scroll bar, status line, menu item states), the
//      mouse's button and capture, the clipboard and atoms, text colours
//   8. what a screen reader is told of a client
//
// Threads: WinPostMsg may be called from any thread; every other call only
// from the thread that called WinInitialize, which runs the message loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// 1. Basic types
// ---------------------------------------------------------------------------

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint32_t;  // 32-bit truth value, as the program's records expect
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;
using FIXED = LONG;  // 16.16 fixed point
using ERRORID = ULONG;
using COLOR = LONG;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are 32 bits wide so that records holding them keep their stored size.
using LHANDLE = std::uint32_t;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HPS = LHANDLE;
using HPOINTER = LHANDLE;
using HINI = LHANDLE;
using HMODULE = LHANDLE;
using HSTR = LHANDLE;
constexpr LHANDLE NULLHANDLE = 0;

// Message parameters and results are pointer-sized so that a posted message can
// carry a pointer; the program packs at most 32 bits of numbers into them.
using MPARAM = void*;
using MRESULT = void*;

inline MPARAM MPFROMLONG(ULONG v) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(v)); }
inline MPARAM MPFROMSHORT(USHORT v) { return MPFROMLONG(v); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) { return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16)); }
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMHWND(HWND h) { return MPFROMLONG(h); }
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline UCHAR CHAR3FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp) >> 16); }
inline UCHAR CHAR4FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp) >> 24); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) { return LONGFROMMP(mp); }
inline MRESULT MRFROMLONG(ULONG v) { return MPFROMLONG(v); }
inline ULONG LONGFROMMR(MRESULT mr) { return LONGFROMMP(mr); }

// WM_CHAR packs flags, repeat count and scan code into mp1, character and
// virtual key into mp2.
inline MPARAM MPFROMCHARMSG1(USHORT fs, UCHAR repeat, UCHAR scan)
{
    return MPFROMLONG(static_cast<ULONG>(fs) | (static_cast<ULONG>(repeat) << 16) | (static_cast<ULONG>(scan) << 24));
}

constexpr FIXED MAKEFIXED(SHORT whole, USHORT fraction)
{
    return static_cast<FIXED>((static_cast<ULONG>(static_cast<USHORT>(whole)) << 16) | fraction);
}
constexpr SHORT FIXEDINT(FIXED f) { return static_cast<SHORT>(static_cast<ULONG>(f) >> 16); }

using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

// ---------------------------------------------------------------------------
// 2. Records
// ---------------------------------------------------------------------------

struct POINTL {
    LONG x;
    LONG y;
};

// Right and top edges are exclusive.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};

// A window's position record, exactly as it is stored in the settings file.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
static_assert(sizeof(SWP) == 36, "the stored window position is 36 bytes");

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
};

// Error information block handed out by WinGetErrorInfo: the fixed part is
// followed by an array of cDetailLevel offsets, each locating a NUL-terminated
// message; all offsets count from the start of the block.
struct ERRINFO {
    ULONG cbFixedErrInfo;
    ERRORID idError;
    ULONG cDetailLevel;
    ULONG offaoffszMsg;
    ULONG offBinaryData;
};

constexpr int FACESIZE = 32;

struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
static_assert(sizeof(FATTRS) == 56, "logical font attributes are 56 bytes");

// Metrics of a font as GpiQueryFontMetrics reports them. Only the fields the
// program or the font dialog use are named; the rest of the 228 bytes is
// reserved.
struct FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    LONG lMaxBaselineExt;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sNominalPointSize;  // tenths of a point
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;            // FM_TYPE_ flags
    USHORT fsDefn;            // FM_DEFN_ flags
    USHORT fsSelection;       // FM_SEL_ flags, the same bits as FATTR_SEL_
    USHORT usWeightClass;
    LONG lMatch;
    BYTE reserved[228 - 2 * FACESIZE - 4 - 10 * 4 - 12 * 2 - 4];
};
static_assert(sizeof(FONTMETRICS) == 228, "font metrics are 228 bytes");

constexpr int CCHMAXPATH = 260;

struct FILEDLG {
    ULONG cbSize;
    ULONG fl;
    ULONG ulUser;
    LONG lReturn;
    LONG lSRC;
    PSZ pszTitle;
    PSZ pszOKButton;
    PFNWP pfnDlgProc;
    CHAR szFullFile[CCHMAXPATH];
};

struct FONTDLG {
    ULONG cbSize;
    HPS hpsScreen;
    HPS hpsPrinter;
    PSZ pszTitle;
    PSZ pszPreview;
    PSZ pszPtSizeList;
    PFNWP pfnDlgProc;
    PSZ pszFamilyname;
    FIXED fxPointSize;
    ULONG fl;
    ULONG flFlags;
    ULONG flType;
    ULONG flTypeMask;
    ULONG flStyle;
    ULONG flStyleMask;
    COLOR clrFore;
    COLOR clrBack;
    ULONG ulUser;
    LONG lReturn;
    LONG lSRC;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lExternalLeading;
    HMODULE hMod;
    FATTRS fAttrs;
    SHORT sNominalPointSize;
    USHORT usWeight;
    USHORT usWidth;
    SHORT x;
    SHORT y;
    USHORT usDlgId;
    USHORT usFamilyBufLen;
    USHORT usReserved;
};

// The help table is always a resource of the program (type RT_HELPTABLE):
// HELPINIT names it by id in the resource-id form below, 0xFFFF in the high
// 16 bits. Its entries, little-endian: the application window's id (16 bits,
// 0 ends the table), a help subtable's resource id (32 bits, in the same
// form; not used by this help manager) and the extended help panel (16 bits).
struct HELPTABLE;
using PHELPTABLE = HELPTABLE*;
inline PHELPTABLE PHELPTABLEFROMID(USHORT id)
{
    return reinterpret_cast<PHELPTABLE>(static_cast<std::uintptr_t>(0xFFFF0000u | id));
}

// What WinCreateHelpInstance needs to know. The program states its size as
// 44 bytes (cb), the size with 32-bit pointers; the layer does not read cb.
struct HELPINIT {
    ULONG cb;
    ULONG ulReturnCode;           // 0, or the HMERR_ code of a failed creation
    PSZ pszTutorialName;          // not used
    PHELPTABLE phtHelpTable;      // PHELPTABLEFROMID(id), or null for none
    HMODULE hmodHelpTableModule;  // NULLHANDLE: the program's own resources
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PSZ pszHelpWindowTitle;
    ULONG fShowPanelId;           // CMIC_HIDE_PANEL_ID or CMIC_SHOW_PANEL_ID
    PSZ pszHelpLibraryName;       // path of the compiled help library
};

// A direct-manipulation drop: what was dropped on a window. Each item names
// one file by its folder (ending in a separator) and its name.
struct DRAGITEM {
    HWND hwndItem;
    HSTR hstrContainerName;
    HSTR hstrSourceName;
};

struct DRAGINFO {
    ULONG cbDraginfo;
    USHORT cbDragitem;
    USHORT usOperation;
    HWND hwndSource;  // NULLHANDLE: dragged from another program
    USHORT cditem;
};
using PDRAGINFO = DRAGINFO*;
using PDRAGITEM = DRAGITEM*;

// ---------------------------------------------------------------------------
// 3. Constants
// ---------------------------------------------------------------------------

// Messages
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_SIZE = 0x0007;
constexpr ULONG WM_SETFOCUS = 0x000F;
constexpr ULONG WM_COMMAND = 0x0020;
constexpr ULONG WM_HELP = 0x0022;
constexpr ULONG WM_PAINT = 0x0023;
constexpr ULONG WM_CLOSE = 0x0029;
constexpr ULONG WM_QUIT = 0x002A;
constexpr ULONG WM_PRESPARAMCHANGED = 0x002F;
constexpr ULONG WM_CONTROL = 0x0030;  // mp1: the control's id (low 16 bits) and code (high); mp2: the control
constexpr ULONG WM_INITDLG = 0x003B;
constexpr ULONG WM_SAVEAPPLICATION = 0x003E;
constexpr ULONG WM_MOUSEMOVE = 0x0070;
constexpr ULONG WM_BUTTON1DOWN = 0x0071;
constexpr ULONG WM_CHAR = 0x007A;
constexpr ULONG DM_DROP = 0x032F;  // mp1 PDRAGINFO, freed by the receiver
constexpr ULONG WM_USER = 0x1000;

// Help manager messages: sent to the help instance with mp1 = mp2 = 0
// (HM_DISPLAY_HELP: mp1 the panel id, 0 for the help on using help; mp2
// HM_RESOURCEID). Each answers 0 when it showed what was asked, else an
// HMERR_ code. HM_QUERY_KEYS_HELP goes from the help manager to the
// application's client, which answers with the keys help panel's id.
constexpr ULONG HM_DISPLAY_HELP = 0x0222;
constexpr ULONG HM_EXT_HELP = 0x0223;
constexpr ULONG HM_HELP_INDEX = 0x022A;
constexpr ULONG HM_HELP_CONTENTS = 0x022B;
constexpr ULONG HM_KEYS_HELP = 0x022C;
constexpr ULONG HM_QUERY_KEYS_HELP = 0x0230;
constexpr ULONG HM_RESOURCEID = 0;

constexpr ULONG CMIC_HIDE_PANEL_ID = 0;
constexpr ULONG CMIC_SHOW_PANEL_ID = 1;

// WM_CHAR flags (low 16 bits of mp1)
constexpr USHORT KC_CHAR = 0x0001;
constexpr USHORT KC_VIRTUALKEY = 0x0002;
constexpr USHORT KC_SCANCODE = 0x0004;
constexpr USHORT KC_SHIFT = 0x0008;
constexpr USHORT KC_CTRL = 0x0010;
constexpr USHORT KC_ALT = 0x0020;
constexpr USHORT KC_KEYUP = 0x0040;
constexpr USHORT KC_PREVDOWN = 0x0080;

// Virtual keys (high 16 bits of mp2 of WM_CHAR). The one list of them.
constexpr USHORT VK_LEFT = 0x01;
constexpr USHORT VK_RIGHT = 0x02;
constexpr USHORT VK_UP = 0x03;
constexpr USHORT VK_DOWN = 0x04;
constexpr USHORT VK_HOME = 0x05;
constexpr USHORT VK_END = 0x06;
constexpr USHORT VK_PAGEUP = 0x07;
constexpr USHORT VK_PAGEDOWN = 0x08;
constexpr USHORT VK_TAB = 0x09;
constexpr USHORT VK_BACKTAB = 0x0A;
constexpr USHORT VK_BACKSPACE = 0x0B;
constexpr USHORT VK_DELETE = 0x0C;
constexpr USHORT VK_INSERT = 0x0D;
constexpr USHORT VK_ENTER = 0x0E;    // the numeric keypad's Enter
constexpr USHORT VK_NEWLINE = 0x0F;  // the main Enter key
constexpr USHORT VK_SPACE = 0x10;
constexpr USHORT VK_ESC = 0x11;
constexpr USHORT VK_SHIFT = 0x12;
constexpr USHORT VK_CTRL = 0x13;
constexpr USHORT VK_ALT = 0x14;
constexpr USHORT VK_F1 = 0x21;
constexpr USHORT VK_F2 = 0x22;
constexpr USHORT VK_F3 = 0x23;
constexpr USHORT VK_F4 = 0x24;
constexpr USHORT VK_F5 = 0x25;
constexpr USHORT VK_F6 = 0x26;
constexpr USHORT VK_F7 = 0x27;
constexpr USHORT VK_F8 = 0x28;
constexpr USHORT VK_F9 = 0x29;
constexpr USHORT VK_F10 = 0x2A;
constexpr USHORT VK_F11 = 0x2B;
constexpr USHORT VK_F12 = 0x2C;

// Special window handles and window relations
constexpr HWND HWND_DESKTOP = 1;
constexpr HWND HWND_TOP = 3;
constexpr HWND HWND_BOTTOM = 4;
constexpr LONG QW_PARENT = 5;

// WM_COMMAND sources (low 16 bits of mp2)
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;
constexpr USHORT CMDSRC_OTHER = 0;

// Window classes of the window system's own controls
constexpr PCSZ WC_FRAME = "#1";
constexpr PCSZ WC_COMBOBOX = "#2";
constexpr PCSZ WC_BUTTON = "#3";
constexpr PCSZ WC_STATIC = "#5";
constexpr PCSZ WC_ENTRYFIELD = "#6";

// Window styles (high 16 bits) and the control styles that share a word
constexpr ULONG WS_VISIBLE = 0x80000000;
constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
constexpr ULONG WS_SAVEBITS = 0x04000000;
constexpr ULONG WS_GROUP = 0x00010000;
constexpr ULONG WS_TABSTOP = 0x00020000;
constexpr ULONG FS_DLGBORDER = 0x00000080;
constexpr ULONG BS_PUSHBUTTON = 0x00000000;
constexpr ULONG BS_DEFAULT = 0x00000400;
constexpr ULONG SS_TEXT = 0x00000001;
constexpr ULONG DT_LEFT = 0x00000000;
constexpr ULONG DT_CENTER = 0x00000100;
constexpr ULONG DT_RIGHT = 0x00000200;
constexpr ULONG DT_MNEMONIC = 0x00002000;

// Dialog controls. A button's kind is the low four bits of its style; a
// check box and a radio button of the "auto" kind check themselves when
// clicked, a radio button unchecking the others of its group (the controls
// from one with WS_GROUP up to the next one with it). A combo box is a
// drop-down list: its items are chosen, never typed.
constexpr ULONG BS_PRIMARYSTYLES = 0x0000000F;
constexpr ULONG BS_AUTOCHECKBOX = 0x00000002;
constexpr ULONG BS_AUTORADIOBUTTON = 0x00000004;
constexpr ULONG CBS_DROPDOWNLIST = 0x00000004;

// What a control tells its dialog with WM_CONTROL. A click is the user's
// alone; a change of an entry field's text or of a list's choice is
// notified whoever made it, the program included.
constexpr USHORT BN_CLICKED = 1;
constexpr USHORT EN_CHANGE = 4;
constexpr USHORT CBN_LBSELECT = 4;

// Check boxes and radio buttons. BM_QUERYCHECK answers 1 checked, 0 not;
// BM_SETCHECK (mp1 1 or 0) sets this button alone, without a notification,
// and answers the state before.
constexpr ULONG BM_QUERYCHECK = 0x0124;
constexpr ULONG BM_SETCHECK = 0x0125;

// Entry fields. Positions and the limit count characters, whatever their
// bytes. EM_SETSEL: mp1 MPFROM2SHORT(first, last), the characters from
// first up to last selected, last past the end standing for the end
// (MPFROM2SHORT(0, 0xFFFF) selects all). EM_SETTEXTLIMIT: mp1 the most
// characters the field takes (32 until set); longer text is cut to it.
constexpr ULONG EM_SETSEL = 0x0142;
constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
constexpr USHORT ENTRYFIELD_DEFAULT_LIMIT = 32;

// Drop-down lists, items in code page 437. LM_INSERTITEM: mp1 the index
// (LIT_END: last), mp2 the text; answers the index. LM_SELECTITEM: mp1 the
// index, mp2 TRUE to choose it, FALSE to leave none chosen. LM_QUERYSELECTION
// answers the chosen index or LIT_NONE. LM_QUERYITEMTEXT: mp1
// MPFROM2SHORT(index, buffer size), mp2 the buffer; answers the characters
// copied. LM_QUERYITEMCOUNT; LM_DELETEALL removes every item.
constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
constexpr ULONG LM_INSERTITEM = 0x0161;
constexpr ULONG LM_SELECTITEM = 0x0164;
constexpr ULONG LM_QUERYSELECTION = 0x0165;
constexpr ULONG LM_QUERYITEMTEXT = 0x0168;
constexpr ULONG LM_DELETEALL = 0x016E;
constexpr SHORT LIT_END = -1;
constexpr SHORT LIT_NONE = -1;

// Window class styles
constexpr ULONG CS_SIZEREDRAW = 0x0004;

// Frame creation flags
constexpr ULONG FCF_TITLEBAR = 0x0001;
constexpr ULONG FCF_SYSMENU = 0x0002;
constexpr ULONG FCF_MENU = 0x0004;
constexpr ULONG FCF_SIZEBORDER = 0x0008;
constexpr ULONG FCF_MINBUTTON = 0x0010;
constexpr ULONG FCF_MAXBUTTON = 0x0020;
constexpr ULONG FCF_SHELLPOSITION = 0x0400;
constexpr ULONG FCF_TASKLIST = 0x0800;
constexpr ULONG FCF_ICON = 0x4000;

// Window position flags
constexpr ULONG SWP_SIZE = 0x0001;
constexpr ULONG SWP_MOVE = 0x0002;
constexpr ULONG SWP_ZORDER = 0x0004;
constexpr ULONG SWP_SHOW = 0x0008;
constexpr ULONG SWP_HIDE = 0x0010;
constexpr ULONG SWP_ACTIVATE = 0x0080;
constexpr ULONG SWP_DEACTIVATE = 0x0100;
constexpr ULONG SWP_MINIMIZE = 0x0400;
constexpr ULONG SWP_MAXIMIZE = 0x0800;
constexpr ULONG SWP_RESTORE = 0x1000;

// System values
constexpr LONG SV_CXSCREEN = 20;
constexpr LONG SV_CYSCREEN = 21;
constexpr LONG SV_CXSIZEBORDER = 4;
constexpr LONG SV_CYSIZEBORDER = 5;
constexpr LONG SV_CYTITLEBAR = 37;
constexpr LONG SV_CYMENU = 38;

// System pointers
constexpr LONG SPTR_ARROW = 1;
constexpr LONG SPTR_WAIT = 3;

// Alarms
constexpr ULONG WA_WARNING = 0;
constexpr ULONG WA_NOTE = 1;
constexpr ULONG WA_ERROR = 2;

// Message box styles and answers
constexpr ULONG MB_OK = 0x0000;
constexpr ULONG MB_OKCANCEL = 0x0001;
constexpr ULONG MB_YESNO = 0x0004;
constexpr ULONG MB_ICONQUESTION = 0x0010;
constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
constexpr ULONG MB_ICONASTERISK = 0x0030;
constexpr ULONG MB_INFORMATION = MB_ICONASTERISK;
constexpr ULONG MB_ICONHAND = 0x0040;
constexpr ULONG MB_ERROR = MB_ICONHAND;
constexpr ULONG MB_DEFBUTTON1 = 0x0000;
constexpr ULONG MB_DEFBUTTON2 = 0x0100;
constexpr ULONG MB_MOVEABLE = 0x4000;
constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_CANCEL = 2;
constexpr ULONG MBID_YES = 6;
constexpr ULONG MBID_NO = 7;
constexpr ULONG MBID_ERROR = 0xFFFF;

// Dialog results
constexpr LONG DID_OK = 1;
constexpr LONG DID_CANCEL = 2;
constexpr ULONG DID_ERROR = 0xFFFF;  // WinDlgBox: the dialog could not be created

// Presentation parameters
constexpr ULONG PP_FONTNAMESIZE = 15;

// Cursor flags
constexpr ULONG CURSOR_SOLID = 0x0000;
constexpr ULONG CURSOR_FLASH = 0x0004;
constexpr ULONG CURSOR_SETPOS = 0x8000;

// Scrolling
constexpr ULONG SW_INVALIDATERGN = 0x0002;

// Font record flags
constexpr USHORT FM_TYPE_FIXED = 0x0001;
constexpr USHORT FM_DEFN_OUTLINE = 0x0001;
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_OUTLINE = 0x0008;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr USHORT FATTR_SEL_ITALIC = FM_SEL_ITALIC;
constexpr USHORT FATTR_SEL_UNDERSCORE = FM_SEL_UNDERSCORE;
constexpr USHORT FATTR_SEL_OUTLINE = FM_SEL_OUTLINE;
constexpr USHORT FATTR_SEL_STRIKEOUT = FM_SEL_STRIKEOUT;
constexpr USHORT FATTR_SEL_BOLD = FM_SEL_BOLD;
constexpr USHORT FATTR_FONTUSE_NOMIX = 0x0002;
constexpr LONG FONT_DEFAULT = 1;
constexpr LONG FONT_MATCH = 2;
constexpr LONG GPI_ERROR = 0;

// Font dialog flags
constexpr ULONG FNTS_CENTER = 0x0001;
constexpr ULONG FNTS_INITFROMFATTRS = 0x0080;
constexpr ULONG FNTS_BITMAPONLY = 0x0100;
constexpr ULONG FNTS_FIXEDWIDTHONLY = 0x0400;

// File dialog flags
constexpr ULONG FDS_CENTER = 0x0001;
constexpr ULONG FDS_OPEN_DIALOG = 0x0100;
constexpr ULONG FDS_SAVEAS_DIALOG = 0x0200;
constexpr ULONG FDS_ENABLEFILELB = 0x0800;

// Colours
constexpr COLOR CLR_DEFAULT = -3;
constexpr COLOR CLR_BACKGROUND = 0;

// Error identifiers recorded by failing calls (see WinGetErrorInfo)
constexpr ERRORID PMERR_INVALID_HWND = 0x1001;
constexpr ERRORID PMERR_INVALID_HPS = 0x1002;
constexpr ERRORID PMERR_INVALID_PARAMETER = 0x1003;
constexpr ERRORID PMERR_NO_CURSOR = 0x1004;
constexpr ERRORID PMERR_RECURSION_TOO_DEEP = 0x1005;
constexpr ERRORID PMERR_INVALID_HINI = 0x1006;
constexpr ERRORID PMERR_PROFILE_NOT_FOUND = 0x1007;
constexpr ERRORID PMERR_PROFILE_IO = 0x1008;
constexpr ERRORID PMERR_NO_DEVICE = 0x1009;
constexpr ERRORID PMERR_DIALOG_FAILED = 0x100A;
constexpr ERRORID PMERR_FONT_NOT_FOUND = 0x100B;
constexpr ERRORID PMERR_NO_MEMORY = 0x100C;
constexpr ERRORID PMERR_RESOURCE_NOT_FOUND = 0x100D;
constexpr ERRORID PMERR_NO_THREAD = 0x100E;

// Help manager return codes (HELPINIT's ulReturnCode, answers of HM_ messages)
constexpr ULONG HMERR_LIBRARY_NOT_FOUND = 0x2001;  // no file at the library's path
constexpr ULONG HMERR_LIBRARY_UNREADABLE = 0x2002; // not a readable regular file
constexpr ULONG HMERR_LIBRARY_DAMAGED = 0x2003;    // cut short, changed or malformed
constexpr ULONG HMERR_LIBRARY_FOREIGN = 0x2004;    // another format, or another version
constexpr ULONG HMERR_LIBRARY_TOO_LARGE = 0x2005;
constexpr ULONG HMERR_HELPTABLE_NOT_FOUND = 0x2006; // the help table resource is missing or damaged
constexpr ULONG HMERR_NO_CONTENTS = 0x2010;        // the library has no contents
constexpr ULONG HMERR_NO_INDEX = 0x2011;           // the library has no index
constexpr ULONG HMERR_PANEL_NOT_FOUND = 0x2012;    // no such panel in the library
constexpr ULONG HMERR_NO_FRAME_ASSOCIATED = 0x2013; // the instance is tied to no frame
constexpr ULONG HMERR_NO_EXT_HELP = 0x2014;        // the help table names no panel for the frame
constexpr ULONG HMERR_NO_KEYS_HELP = 0x2015;       // the application named no keys help panel

// ---------------------------------------------------------------------------
// 4. Resources
// ---------------------------------------------------------------------------
// What a resource compiler would bind into the program file, as C++ records.
// The layer looks each one up by type and id in the module a call names;
// NULLHANDLE is the program itself, whose table is programResources.

constexpr ULONG RT_POINTER = 1;     // an icon: ICONTEMPLATE
constexpr ULONG RT_MENU = 3;        // a menu: MENUTEMPLATE
constexpr ULONG RT_DIALOG = 4;      // a dialog: DLGTEMPLATE
constexpr ULONG RT_HELPTABLE = 18;  // a help table: its bytes

// Menu item styles and attributes
constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIA_DISABLED = 0x4000;
constexpr USHORT MID_NONE = 0xFFFF;  // the id of a separator

struct MENUITEMTEMPLATE;
// A menu: its items in order.
struct MENUTEMPLATE {
    const MENUITEMTEMPLATE* items;
    ULONG count;
};
struct MENUITEMTEMPLATE {
    USHORT style;          // MIS_
    USHORT attribute;      // MIA_
    USHORT id;
    PCSZ text;             // code page 437; "~" before the mnemonic, a tab before the key name
    MENUTEMPLATE submenu;  // the items of a MIS_SUBMENU item
};

// One window of a dialog template. Positions and sizes are in dialog units,
// x to the right and y upward from the lower-left corner: the frame's on
// the desktop, a control's in the dialog.
struct DLGITEMTEMPLATE {
    PCSZ className;   // WC_FRAME, WC_BUTTON, WC_STATIC, WC_ENTRYFIELD, WC_COMBOBOX
    USHORT id;
    PCSZ text;        // code page 437
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;      // WS_ and the class's own styles
    ULONG frameFlags; // FCF_ of the frame
};
// A dialog: its frame and the frame's controls, in order.
struct DLGTEMPLATE {
    DLGITEMTEMPLATE frame;
    const DLGITEMTEMPLATE* controls;
    ULONG count;
};

// A colour icon of 32 x 32 pixels in 16 colours. Rows run top-down; a
// pixel's colour index is 4 bits, the left pixel of a byte in its high half.
// The mask is 32 rows of the AND mask followed by 32 rows of the XOR mask,
// 1 bit a pixel, the left pixel in a byte's high bit: AND 0 shows the colour,
// AND 1 with XOR 0 leaves the background, AND 1 with XOR 1 inverts it.
constexpr int ICON_SIZE = 32;
struct ICONRGB {
    BYTE red;
    BYTE green;
    BYTE blue;
};
struct ICONTEMPLATE {
    USHORT xHotspot;
    USHORT yHotspot;
    ICONRGB palette[16];
    BYTE colours[ICON_SIZE * ICON_SIZE / 2];
    BYTE mask[2 * ICON_SIZE * ICON_SIZE / 8];
};

struct RESOURCE {
    ULONG type;          // RT_
    ULONG id;
    const void* data;    // the record of the type (bytes for RT_HELPTABLE)
    ULONG bytes;
};
struct RESOURCETABLE {
    const RESOURCE* entries;
    ULONG count;
};
// The program's own resources: defined once by the program, found by the
// calls given the module NULLHANDLE (the frame's menu and icon, dialogs).
extern const RESOURCETABLE programResources;

// ---------------------------------------------------------------------------
// 5. Calls
// ---------------------------------------------------------------------------

// Anchor block and message queue
HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);

// Window classes and windows
BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP windowProc, ULONG classStyle, ULONG windowDataBytes);
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* frameFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE resources, ULONG resourceId, HWND* clientOut);
BOOL WinDestroyWindow(HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG relation);
// An entry field's text is Unicode: these two give and take it in code page
// 437, a character the code page lacks read as '?'. queryEntryFieldUtf8
// (below) reads it whole.
BOOL WinSetWindowText(HWND hwnd, PCSZ text);
LONG WinQueryWindowText(HWND hwnd, LONG bufferSize, PSZ buffer);
LONG WinQueryClassName(HWND hwnd, LONG bufferSize, PSZ buffer);
LONG WinQuerySysValue(HWND desktop, LONG index);
HWND WinQueryFocus(HWND desktop);
BOOL WinSetFocus(HWND desktop, HWND hwnd);

// Messages
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
constexpr ULONG PM_REMOVE = 0x0001;
constexpr ULONG PM_NOREMOVE = 0x0000;
BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last, ULONG options);
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Geometry. A dialog is placed like a frame, in pixels on the screen, its
// size fixed by its template: WinQueryWindowPos tells it, so that the
// program can place a dialog beside its owner; WinSetWindowPos moves it
// (SWP_SIZE is ignored), shows or hides it, and SWP_ACTIVATE gives the
// focus to its first control that takes one.
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL WinQueryWindowPos(HWND hwnd, SWP* swp);
BOOL WinCalcFrameRect(HWND frame, RECTL* rect, BOOL rectIsFrame);
BOOL WinQueryTaskSizePos(HAB hab, ULONG reserved, SWP* swp);

// Presentation parameters
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG bytes, PVOID value);
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* foundId, ULONG bytes, PVOID value, ULONG options);
constexpr ULONG QPF_NOINHERIT = 0x0001;

// Painting
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect);
BOOL WinEndPaint(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinUpdateWindow(HWND hwnd);
LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL* scroll, const RECTL* clip, LHANDLE updateRegion,
                     RECTL* updateRect, ULONG flags);
BOOL GpiErase(HPS hps);
LONG GpiCharStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text);
BOOL GpiQueryFontMetrics(HPS hps, LONG bytes, FONTMETRICS* metrics);
LONG GpiCreateLogFont(HPS hps, const void* name, LONG lcid, const FATTRS* attrs);
BOOL GpiSetCharSet(HPS hps, LONG lcid);
BOOL GpiDeleteSetId(HPS hps, LONG lcid);

// Cursor and pointer
BOOL WinCreateCursor(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG flags, const RECTL* clip);
BOOL WinDestroyCursor(HWND hwnd);
BOOL WinShowCursor(HWND hwnd, BOOL show);
HPOINTER WinQuerySysPointer(HWND desktop, LONG id, BOOL copy);
BOOL WinSetPointer(HWND desktop, HPOINTER pointer);
BOOL WinAlarm(HWND desktop, ULONG style);

// Boxes and dialogs (modal: they go on dispatching posted messages while open)
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style);
HWND WinFontDlg(HWND parent, HWND owner, FONTDLG* dialog);
HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog);
// A dialog from the template `dialogId` of `resources`, run modally with
// `owner` disabled; returns the value it was dismissed with, or DID_ERROR.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE resources, ULONG dialogId, PVOID createParams);
// A dialog made and sent WM_INITDLG, but neither shown nor run: the owner
// goes on taking input beside it. Show it with WinShowWindow (or
// WinSetWindowPos with SWP_SHOW), run it modally with WinProcessDlg, end it
// with WinDestroyWindow; it also ends with its owner. WinLoadDlg takes the
// template from the resources, WinCreateDlg from memory. NULLHANDLE, with
// the error information set, when it cannot be made.
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dialogProc, HMODULE resources, ULONG dialogId, PVOID createParams);
HWND WinCreateDlg(HWND parent, HWND owner, PFNWP dialogProc, const DLGTEMPLATE* dialogTemplate, PVOID createParams);
// Runs a dialog WinLoadDlg or WinCreateDlg made modally until it is
// dismissed, and returns the value; the dialog is then hidden, not gone.
ULONG WinProcessDlg(HWND dialog);
MRESULT WinDefDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
// Ends WinDlgBox or WinProcessDlg with `result`; a dialog shown beside its
// owner is hidden.
BOOL WinDismissDlg(HWND dialog, ULONG result);
HWND WinWindowFromID(HWND parent, ULONG id);
// A frame or a dialog shown or hidden. A dialog is shown beside its owner,
// without taking the focus: WinSetFocus gives it.
BOOL WinShowWindow(HWND hwnd, BOOL show);
// A control of a dialog takes the user's input or not.
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
LONG WinQueryDlgItemText(HWND dialog, ULONG id, LONG bufferSize, PSZ buffer);
BOOL WinSetDlgItemText(HWND dialog, ULONG id, PCSZ text);

// Direct manipulation: the receiver of DM_DROP reads what was dropped, then
// frees it with DrgFreeDraginfo (which also frees the items' strings).
BOOL DrgAccessDraginfo(PDRAGINFO info);
ULONG DrgQueryDragitemCount(PDRAGINFO info);
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO info, ULONG index);
ULONG DrgQueryStrNameLen(HSTR hstr);
// Copies at most bytes - 1 characters and a NUL; returns the characters copied.
ULONG DrgQueryStrName(HSTR hstr, ULONG bytes, PSZ buffer);
BOOL DrgFreeDraginfo(PDRAGINFO info);

// Error information of the last failed call of this thread
ERRINFO* WinGetErrorInfo(HAB hab);
BOOL WinFreeErrorInfo(ERRINFO* info);

// Profiles
HINI PrfOpenProfile(HAB hab, PCSZ path);
BOOL PrfCloseProfile(HINI hini);
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG bytes);
BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ text);
BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, void* buffer, ULONG* bytes);
ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ defaultText, void* buffer, ULONG bytes);

// Help manager. A help instance reads its library whole when it is created;
// with ulReturnCode not 0 afterwards it is of no use and is to be destroyed.
// While an instance is tied to a frame, the help key (F1) in any window of
// that frame reaches the frame's client as WM_HELP instead of a key.
HWND WinCreateHelpInstance(HAB hab, HELPINIT* init);
BOOL WinAssociateHelpInstance(HWND help, HWND frame);  // help NULLHANDLE: untie the frame
BOOL WinDestroyHelpInstance(HWND help);

// ---------------------------------------------------------------------------
// 6. The layer's own calls
// ---------------------------------------------------------------------------
// Not window-system calls: the one way the program and the layer's profiles
// write a file, so that both follow the same rules; the journal a save cut
// short leaves behind; where the program can keep its settings; the screen
// brought up to date before a long piece of work; an entry field's text in
// UTF-8; the program's worker threads.

enum class FileSave {
    Saved,        // the file holds the new bytes, flushed to disk
    CannotOpen,   // the file cannot be opened or created for writing; nothing changed
    Failed,       // the file holds its old bytes; or, when only the final flush of
                  // its directory failed, the new ones, whose name may not be on disk
    ReadOnly,     // the file's mode lets nobody write it, and only privileges would
                  // let this process: not touched unless asked to save over it
    PathTooLong,  // the path, or a name in it, is longer than the system takes
    NoCopyPlace,  // the file must be written in place, after a copy of its old bytes;
                  // its folder takes no new file, and the cache folder is not one
                  // of the user's alone: not touched
    SizeUntrue,   // the file must be written in place, and it holds other bytes than
                  // its size says (a file of /proc, one that grows): not touched
    ReadFailed,   // a byte of the new contents could not be read: the file holds its old bytes
    Changed,      // the file the new contents are read from was changed by another
                  // program meanwhile: the file holds its old bytes
    Cancelled,    // the save was cancelled: the file holds its old bytes
    Running,      // (FileSaveJob::step) the save goes on
};

// A file as the system finds it: which file, and which version of it.
struct FileVersion {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modifiedSeconds;
    std::int64_t modifiedNanoseconds;
};

// A stretch of a file's new contents: `length` bytes for the file's offset
// `at`, in memory at `bytes`, or (with `bytes` null) in the open file `fd`
// from `fdOffset` on, which the kernel copies from file to file, and shares
// where the file system can.
struct SaveSpan {
    std::uint64_t at;
    std::uint64_t length;
    const BYTE* bytes;
    int fd;
    std::uint64_t fdOffset;
};

struct FileRange {
    std::uint64_t offset;
    std::uint64_t length;
};

// The old bytes of [at, at + length) of a file that a save in place is about
// to write over, in the save's journal at `journalOffset`.
struct OverwrittenSpan {
    std::uint64_t at;
    std::uint64_t length;
    std::uint64_t journalOffset;
};

enum class SaveRead {
    Ok,
    Failed,   // a byte could not be read
    Changed,  // the file the bytes are read from was changed by another program
};

// What a save writes, asked for a stretch at a time.
class SaveContents {
public:
    virtual ~SaveContents() = default;
    virtual std::uint64_t length() const = 0;
    // Hands the spans of [from, to) to `take` in order; false from it stops.
    virtual SaveRead spans(std::uint64_t from, std::uint64_t to, const std::function<bool(const SaveSpan&)>& take) = 0;
    // Whether the bytes handed out so far were all what they were meant to
    // be: asked once every byte is written, before the save takes effect.
    virtual SaveRead verify() = 0;
    // When only some ranges of the file, found as `now`, differ from the
    // contents, and the save may write those alone: true, with the ranges in
    // order and apart. False: the whole file is written.
    virtual bool changedRanges(const FileVersion& now, std::vector<FileRange>& ranges) = 0;
    // A save in place of the file `target` is about to write over `spans`,
    // whose old bytes are in the journal open as `journal` (removed from its
    // folder once the save is over; a copy of the descriptor keeps them).
    // Contents read from that file keep the bytes they need. False: they
    // could not, and the file is not written.
    virtual bool overwriting(const FileVersion& target, int journal, const OverwrittenSpan* spans,
                             std::size_t count) = 0;
};

// Makes the file at `path` (the file a symbolic link points to) hold exactly
// the contents, keeping what the file is: its mode, owner and group, its
// other names and its extended attributes and ACLs. A new file written
// beside the old one is renamed over it when it carries all of that;
// otherwise the file is written in place, after a journal of its old bytes
// is on disk beside it (or in the user's cache folder), which puts them
// back if writing fails; contents that differ from the file in some ranges
// only are written in place, just those ranges. A file its mode lets nobody
// write is saved only with `overReadOnly`.
//
// The save runs in slices, so that the message loop can go on between them:
// each step does some milliseconds of the work and returns Running, or the
// result once the save is over; cancel before then ends it with the file as
// it was (Cancelled from the next step). A job destroyed while it runs is
// cancelled. The steps may run on a worker thread (they call nothing else
// of the layer), and cancel may come from another thread meanwhile.
class FileSaveJob {
public:
    enum class Way {
        Undecided,
        Created,        // a new file beside the name, which it then takes
        Renamed,        // a new file beside the old one, renamed over it
        InPlace,        // the whole file written in place
        InPlaceRanges,  // only the ranges that changed written in place
    };

    FileSaveJob(PCSZ path, SaveContents& contents, BOOL overReadOnly = FALSE);
    ~FileSaveJob();
    FileSaveJob(const FileSaveJob&) = delete;
    FileSaveJob& operator=(const FileSaveJob&) = delete;

    FileSave step();
    void cancel();
    Way way() const;
    // The bytes written so far of those the save writes (journal and file).
    std::uint64_t bytesDone() const;
    std::uint64_t bytesToDo() const;
    // After Saved: the file as it is now.
    FileVersion savedVersion() const;

    struct Work;  // the layer's own


private:
    std::unique_ptr<Work> work_;
};

// A save in place of the file at `path` that was cut short left its old
// bytes in a journal: TRUE when there is one for the file as it is now,
// with the journal's path in `journal` (cut to `size` bytes). A journal of
// a save that never touched the file goes on the way.
BOOL queryInterruptedSave(PCSZ path, CHAR* journal, ULONG size);
// Puts the old bytes of that journal back into the file, flushed, and
// removes it. FALSE when they could not all go back: the journal stays.
BOOL putBackInterruptedSave(PCSZ path);

// The user's own folder for the program's settings, $XDG_CONFIG_HOME/quarnix
// or ~/.config/quarnix, made when missing, into `buffer` with its NUL. FALSE
// when there is none, or it does not fit `size` bytes.
BOOL queryUserSettingsFolder(CHAR* buffer, ULONG size);
// The user's folder for the copies of old bytes a save keeps when a file's
// folder takes no new file: $XDG_CACHE_HOME/quarnix or ~/.cache/quarnix,
// whether or not it is fit for them. FALSE as for the settings folder.
BOOL queryUserCacheFolder(CHAR* buffer, ULONG size);

// Shows everything the program has drawn and asked for (the wait pointer
// among it) before a piece of work long enough to be seen, during which
// the message loop does not run.
void showBeforeLongWork();

// The text of an entry field as the user typed it, in UTF-8, whatever
// characters it holds. queryEntryFieldUtf8 copies at most bufferSize - 1
// bytes, never part of a character, and a NUL, and returns the bytes
// copied; queryEntryFieldUtf8Length gives the bytes of the whole text
// (without the NUL). setEntryFieldUtf8 sets it, cut to the field's limit,
// and is refused for text that is not UTF-8. All three fail (0, FALSE) for a
// window that is no entry field.
LONG queryEntryFieldUtf8(HWND entryField, LONG bufferSize, PSZ buffer);
LONG queryEntryFieldUtf8Length(HWND entryField);
BOOL setEntryFieldUtf8(HWND entryField, PCSZ text);

// A thread of the program's own, for work that must not hold up the message
// loop (a search): it may post its results with WinPostMsg and read its own
// error information, and call nothing else of the layer. While one runs the loop knows that messages may still
// come: a device that would answer "nothing more" (the headless one, the
// tests' runUntilIdle) waits for them instead. startWorkerThread runs
// function(argument) on a new thread and returns its id, or 0 (with the error
// information set) when no thread can be made. waitWorkerThread waits until
// that thread has ended and forgets its id: call it once for every thread
// started, from the loop's thread. WinTerminate waits for the threads still
// running.
using TID = ULONG;
using PFNTHREAD = void (*)(void* argument);
TID startWorkerThread(PFNTHREAD function, void* argument);
BOOL waitWorkerThread(TID thread);

// ---------------------------------------------------------------------------
// 7. Frame controls, the mouse, the clipboard, colours
// ---------------------------------------------------------------------------
// Each part is asked for by the program: a frame without FCF_VERTSCROLL or
// FCF_STATUSLINE has neither and keeps its decoration, a program that never
// captures the mouse, opens the clipboard or sets a colour draws and
// behaves as without them.

// --- 7a. Frame controls -----------------------------------------------------
// WinWindowFromID(frame, FID_...) finds a frame's controls; the messages
// below are sent to them. Their sizes are part of the frame's decoration,
// as the menu bar's height is: WinCalcFrameRect and the client's size
// account for them, so a client fitted to whole cells stays so.

constexpr ULONG FCF_VERTSCROLL = 0x00000040;  // a vertical scroll bar right of the client
constexpr ULONG FCF_STATUSLINE = 0x08000000;  // a status line below the client

constexpr ULONG FID_MENU = 0x8005;
constexpr ULONG FID_VERTSCROLL = 0x8006;
constexpr ULONG FID_STATUSLINE = 0x80F0;

constexpr PCSZ WC_MENU = "#4";
constexpr PCSZ WC_SCROLLBAR = "#8";
constexpr PCSZ WC_STATUSLINE = "#64";

// The vertical scroll bar. Positions are 16-bit and signed, the first at
// the top. The bar moves its slider only when told to, except while the
// user drags it: then its position is where the user holds it.
//   SBM_SETSCROLLBAR  mp1 position, mp2 MPFROM2SHORT(first, last); a bar
//                     whose first and last are equal is disabled
//   SBM_SETPOS        mp1 position, kept within first and last
//   SBM_QUERYPOS      answers the position
//   SBM_SETTHUMBSIZE  mp1 MPFROM2SHORT(visible, total): the slider's share
//                     of the bar is visible / total
// What the user does reaches the frame's client as WM_VSCROLL, mp1 the
// bar's id (FID_VERTSCROLL), mp2 MPFROM2SHORT(position, SB_ command): an
// arrow or the bar above or below the slider gives SB_LINEUP, SB_LINEDOWN,
// SB_PAGEUP or SB_PAGEDOWN (repeated while it is held), a drag gives
// SB_SLIDERTRACK at each move and SB_SLIDERPOSITION where it ends, and
// every one of these ends with SB_ENDSCROLL once the button is released.
// The position is the bar's (the one dragged to, for a drag).
constexpr ULONG WM_VSCROLL = 0x0031;
constexpr ULONG SBM_SETSCROLLBAR = 0x01A0;
constexpr ULONG SBM_SETPOS = 0x01A1;
constexpr ULONG SBM_QUERYPOS = 0x01A2;
constexpr ULONG SBM_SETTHUMBSIZE = 0x01A6;
constexpr USHORT SB_LINEUP = 1;
constexpr USHORT SB_LINEDOWN = 2;
constexpr USHORT SB_PAGEUP = 3;
constexpr USHORT SB_PAGEDOWN = 4;
constexpr USHORT SB_SLIDERTRACK = 5;
constexpr USHORT SB_SLIDERPOSITION = 6;
constexpr USHORT SB_ENDSCROLL = 7;

// The status line: fields from left to right in the order they are added,
// each named once (the name a screen reader reads it by) and then filled
// with text in code page 437, the client's glyphs.
//   SLM_ADDFIELD      mp1 MPFROM2SHORT(field id, width), mp2 the name
//                     (PCSZ); the width in average characters is the least
//                     the field takes, 0 for a field as wide as its text
//                     that gives way first when the line is short. FALSE
//                     for an id already there or no name.
//   SLM_SETFIELDTEXT  mp1 the field id, mp2 the text (PCSZ, null for
//                     none). FALSE for an unknown field.
constexpr ULONG SLM_ADDFIELD = 0x0E01;
constexpr ULONG SLM_SETFIELDTEXT = 0x0E02;

// The menu (FID_MENU): an item's attributes, found by id in the bar and
// every submenu.
//   MM_SETITEMATTR    mp1 MPFROM2SHORT(id, TRUE), mp2 MPFROM2SHORT(mask,
//                     attributes): the attributes in mask take their
//                     values from attributes. FALSE for an unknown item.
//   MM_QUERYITEMATTR  mp1 MPFROM2SHORT(id, TRUE), mp2 the mask: answers
//                     the item's attributes within the mask.
constexpr ULONG MM_SETITEMATTR = 0x0192;
constexpr ULONG MM_QUERYITEMATTR = 0x0193;
constexpr USHORT MIA_CHECKED = 0x2000;
inline BOOL WinCheckMenuItem(HWND menu, USHORT id, BOOL check)
{
    return LONGFROMMR(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                                 MPFROM2SHORT(MIA_CHECKED, check ? MIA_CHECKED : 0)));
}
inline BOOL WinEnableMenuItem(HWND menu, USHORT id, BOOL enable)
{
    return LONGFROMMR(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                                 MPFROM2SHORT(MIA_DISABLED, enable ? 0 : MIA_DISABLED)));
}

// --- 7b. The mouse ----------------------------------------------------------
// WM_BUTTON1DOWN, WM_BUTTON1UP and WM_MOUSEMOVE carry the pointer in mp1
// (x low, y high, signed, client coordinates) and in mp2 the hit test
// (low, HT_NORMAL) and the keyboard's state when it happened (high:
// KC_SHIFT, KC_CTRL, KC_ALT). A window that holds the capture gets the
// pointer's moves and the release of the button wherever the pointer is,
// outside the client too; without it only those over the client come.
constexpr ULONG WM_BUTTON1UP = 0x0072;
constexpr USHORT HT_NORMAL = 0;
BOOL WinSetCapture(HWND desktop, HWND hwnd);  // hwnd NULLHANDLE: release it
HWND WinQueryCapture(HWND desktop);

// --- 7c. Atoms --------------------------------------------------------------
// The system atom table names formats shared with other programs; adding
// a name again gives the same atom.
using HATOMTBL = LHANDLE;
using ATOM = USHORT;
HATOMTBL WinQuerySystemAtomTable();
ATOM WinAddAtom(HATOMTBL table, PCSZ name);  // 0 when it fails

// --- 7d. The clipboard ------------------------------------------------------
// One clipboard shared with the other programs of the desktop. Between
// WinOpenClipbrd and WinCloseClipbrd the program empties it and puts its
// forms in, or reads what it holds; what it put in reaches the desktop
// when it closes the clipboard.
//
// A form's data is a block from newClipboardBlock, which the clipboard
// owns from WinSetClipbrdData on: CF_TEXT holds NUL-terminated text in code
// page 437 (the client's glyphs; control bytes are control characters), a
// format registered by name (WinAddAtom on the system atom table, the name
// a MIME type such as "application/octet-stream") holds the block's bytes
// as they are. Data 0 promises the form without making it: the clipboard's
// owner (WinSetClipbrdOwner) gets WM_RENDERFMT, mp1 the format, when
// someone first asks for it, and answers with WinSetClipbrdData (the
// clipboard is open for it then), so a form nobody asks for is never made.
// The owner gets WM_DESTROYCLIPBOARD when its content leaves the clipboard:
// emptied, or replaced by another program's.
//
// WinQueryClipbrdData gives a form's block, to read until the clipboard is
// emptied or, for another program's content, until it is closed; a
// promised form of the program's own is asked of its owner first.
using ULONG_PTR = std::uintptr_t;
constexpr ULONG CF_TEXT = 1;
constexpr ULONG CFI_POINTER = 0x0400;
constexpr ULONG WM_RENDERFMT = 0x0060;
constexpr ULONG WM_DESTROYCLIPBOARD = 0x0062;
BOOL WinOpenClipbrd(HAB hab);
BOOL WinCloseClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
BOOL WinSetClipbrdOwner(HAB hab, HWND owner);
HWND WinQueryClipbrdOwner(HAB hab);
BOOL WinSetClipbrdData(HAB hab, ULONG_PTR data, ULONG format, ULONG formatInfo);
ULONG_PTR WinQueryClipbrdData(HAB hab, ULONG format);  // 0 when there is no such form
// TRUE, with CFI_POINTER in *formatInfo, when the clipboard holds the form.
BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG format, ULONG* formatInfo);

// The layer's own calls for the blocks: a block of `size` bytes (null when
// there is no memory), the size of a block the clipboard handed out, and
// freeing a block never given to the clipboard.
BYTE* newClipboardBlock(std::size_t size);
std::size_t clipboardBlockSize(ULONG_PTR data);
void freeClipboardBlock(BYTE* block);

// --- 7e. Text colours -------------------------------------------------------
// A presentation space draws text in its colour (GpiSetColor) and, with the
// background mix BM_OVERPAINT, fills each cell with its background colour
// first (GpiSetBackColor); with BM_LEAVEALONE, the default, the cells keep
// what is under the glyphs. Colours are indexes into the default table
// below until GpiCreateLogColorTable (options 0, LCOLF_RGB, 0, 0, null)
// makes them RGB values, 0xRRGGBB; CLR_DEFAULT, CLR_WHITE and CLR_BLACK
// mean the same either way. GpiCreateLogColorTable (options 0,
// LCOLF_CONSECRGB, start, count, table) gives the indexes from `start` on
// the RGB values of `table`; CLR_DEFAULT is CLR_NEUTRAL's colour for text
// and CLR_BACKGROUND's for its background, and GpiErase fills with
// CLR_BACKGROUND's. A new presentation space has the default table: it
// draws black text without a background and erases white.
constexpr COLOR CLR_WHITE = -2;
constexpr COLOR CLR_BLACK = -1;
constexpr COLOR CLR_BLUE = 1;
constexpr COLOR CLR_RED = 2;
constexpr COLOR CLR_PINK = 3;
constexpr COLOR CLR_GREEN = 4;
constexpr COLOR CLR_CYAN = 5;
constexpr COLOR CLR_YELLOW = 6;
constexpr COLOR CLR_NEUTRAL = 7;
constexpr COLOR CLR_DARKGRAY = 8;
constexpr COLOR CLR_DARKBLUE = 9;
constexpr COLOR CLR_DARKRED = 10;
constexpr COLOR CLR_DARKPINK = 11;
constexpr COLOR CLR_DARKGREEN = 12;
constexpr COLOR CLR_DARKCYAN = 13;
constexpr COLOR CLR_BROWN = 14;
constexpr COLOR CLR_PALEGRAY = 15;
constexpr LONG LCOLF_CONSECRGB = 2;
constexpr LONG LCOLF_RGB = 3;
constexpr LONG BM_DEFAULT = 0;
constexpr LONG BM_OVERPAINT = 2;
constexpr LONG BM_LEAVEALONE = 5;
BOOL GpiSetColor(HPS hps, COLOR color);
BOOL GpiSetBackColor(HPS hps, COLOR color);
BOOL GpiSetBackMix(HPS hps, LONG mix);
BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count, const LONG* table);

// Errors of these calls
constexpr ERRORID PMERR_INVALID_COLOR = 0x1101;
constexpr ERRORID PMERR_CLIPBOARD_NOT_OPEN = 0x1102;
constexpr ERRORID PMERR_CLIPBOARD_BUSY = 0x1103;
constexpr ERRORID PMERR_INVALID_ATOM = 0x1104;

// ---------------------------------------------------------------------------
// 8. What a screen reader is told of a client
// ---------------------------------------------------------------------------
// A screen reader reads a client as text: the layer hands it the lines the
// client shows, from the text drawn there, and the cursor's cell as the
// caret. The lines are the rows of the client's font's cells from its top
// edge down (row r with its baseline at cy - (r + 1) x lMaxBaselineExt, as
// long as that is not below the client), each as wide as whole cells fit;
// a cell where nothing is drawn reads as a blank. What changed reaches the
// screen reader once the queue is idle, when the screen has settled: the
// caret moved (or the text under it scrolled), text changed where bytes
// were drawn anew, lines scrolled in and out, the selection changed. The
// work is in proportion to the cells on the screen, never to whatever the
// program draws them from.
//
// The layer knows the glyph in each cell, not what the cell stands for:
//   WinSetCaretDescription  what a screen reader says of the cursor's cell
//                           beside the text there ("offset 1F3A, byte 4D,
//                           character M"), code page 437; null or "" for
//                           nothing more. Kept until it is set again.
//   WinSetTextSelection     the cells shown selected: `count` rectangles in
//                           client coordinates, each a run of whole cells of
//                           one row, in reading order; 0 for none.
// Both take a frame for its client, and fail only for a handle that is no
// window (PMERR_INVALID_HWND).
BOOL WinSetCaretDescription(HWND client, PCSZ text);
BOOL WinSetTextSelection(HWND client, ULONG count, const RECTL* runs);
