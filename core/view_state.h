// The client window's one state record and its private messages.
//
// Every module reaches the state the same way:  ViewState& vs = viewState;
// Before start-up every field is zero; WM_CREATE gives most of them their
// starting values. SHORT fields are widened with their sign before arithmetic.
// Byte offsets and lengths are 64-bit: a document may be of any size.
#pragma once

#include "platform/pm.h"

#include <cstdint>

namespace engine {
class Document;
}
struct LongRun;
class EditHistory;
struct CopiedBytes;
struct FindState;

// Private messages of the client window to itself.
constexpr ULONG UM_LOADFILE = WM_USER + 1;      // mp1 path; posted
constexpr ULONG UM_APPLYFONT = WM_USER + 2;     // sent by WM_CREATE, posted after a refused font
constexpr ULONG UM_RELAYOUT = WM_USER + 3;      // always posted
constexpr ULONG UM_LINEWIDTH = WM_USER + 5;     // always sent; returns the line width in cells
constexpr ULONG UM_SAVEFILE = WM_USER + 6;      // mp1 path; posted
constexpr ULONG UM_SETCURSORPOS = WM_USER + 7;  // always posted
constexpr ULONG UM_SCROLL = WM_USER + 8;        // mp1 signed dy; always posted
constexpr ULONG UM_MAKECURSOR = WM_USER + 9;    // mp1 x, mp2 y
constexpr ULONG UM_QUERYFONT = WM_USER + 10;    // sent by WM_PRESPARAMCHANGED
constexpr ULONG UM_INITHELP = WM_USER + 11;     // mp1 help library path; sent
constexpr ULONG UM_STARTUP = WM_USER + 12;      // mp1 flags, mp2 file argument; posted once
constexpr ULONG UM_READFAILED = WM_USER + 13;   // mp1 READ_; posted by painting
constexpr ULONG UM_SEARCHDONE = WM_USER + 14;   // mp1 the search's number; posted by its thread as it ends
constexpr ULONG UM_SEARCHPROGRESS = WM_USER + 15;  // mp1 the search's number, mp2 per mille done; posted by its thread

// UM_STARTUP flags
constexpr ULONG STARTUP_HELPPATH = 1;  // the help path was derived
constexpr ULONG STARTUP_FILEARG = 2;   // a file argument is present

// UM_READFAILED: why bytes of the file could not be read at unreadableAt
constexpr ULONG READ_FAILED = 1;   // the disk said no
constexpr ULONG READ_CHANGED = 2;  // another program changed the file

// What the status line's fields other than the cursor's, the scroll bar and
// the Edit menu's states were last set from.
struct FrameControlsShown {
    BOOL statusKnown;
    std::uint64_t selectionStart;
    std::uint64_t selectionLength;  // 0: nothing selected
    std::uint64_t length;
    BOOL insertMode;
    BOOL modified;
    BOOL barKnown;
    std::uint64_t barPosition;
    std::uint64_t barLast;
    std::uint64_t barVisible;
    std::uint64_t barTotal;
    BOOL menuKnown;
    ULONG menuStates;  // a bit for each Edit item that is disabled, and each option that is checked
    BOOL searchFieldAdded;  // the status line has the search's field (from the first search on)
};

constexpr int COLUMN_TABLE_SIZE = 100;
// The longest font text a dialog choice makes, and its NUL: a point size
// of at most six characters ("-32768"), the point, a face of 31 characters
// and all five style suffixes (41 characters). A text is never cut: a cut
// text names another font.
constexpr int FONT_TEXT_SIZE = 80;
constexpr int ADDRESS_FORMAT_SIZE = 10;

struct ViewState {
    // Document (document)
    engine::Document* docBuffer;  // the document's bytes, held by the engine; none at first
    std::uint64_t docLength;      // always docBuffer's length
    std::uint64_t loadedLength;
    BOOL modified;
    CHAR fileName[CCHMAXPATH];
    BOOL fileNameTooLong;  // the document came from a path longer than fileName holds
    BOOL busy;
    std::uint64_t wholeReadLimit;  // a file up to this size is read whole, a larger one referenced
    std::uint64_t unreadableAt;    // the first byte painting could not read
    BOOL readFailing;              // ... and the box has said so; cleared by a paint that reads all
    BOOL fileChangeTold;           // the box has said that another program changed the file
    LongRun* longRun;              // the long work (a save, a paste) whose progress shows, while it does

    // Layout (layout)
    ULONG bytesPerLine;
    ULONG groupCount;
    std::uint64_t lastLineIndex;
    ULONG addressDigits;
    CHAR addressFormat[ADDRESS_FORMAT_SIZE];
    ULONG columnTable[COLUMN_TABLE_SIZE];
    SHORT clientWidth;
    SHORT clientHeight;
    SHORT linesPerPage;
    LONG columnsPerLine;
    CHAR* lineBuffer;  // columnsPerLine + 10 bytes once an exact fit was reached
    ULONG lineBufferSize;  // bytes held by lineBuffer, so painting never writes past it

    // Painting and cursor (render, cursor, navigation, editing)
    POINTL drawPos;
    std::uint64_t topOffset;
    LONG cursorX;
    LONG cursorY;

    // Font (font)
    FONTMETRICS fontMetrics;
    CHAR fontNameSize[FONT_TEXT_SIZE];
    SHORT charWidth;
    SHORT charHeight;
    SHORT descender;

    // Screen (layout, settings)
    LONG screenWidth;
    LONG screenHeight;
    LONG sizeBorderX;
    LONG sizeBorderY;

    // Shell
    BOOL helpErrorShowing;
    FILEDLG fileDialog;
    HAB hab;
    HWND hwndFrame;
    HWND hwndClient;
    HWND hwndHelp;
    CHAR iniPath[CCHMAXPATH];
    CHAR helpPath[CCHMAXPATH];
    HPOINTER waitPointer;

    // Editing beyond overtype: the selection, the modes, undo and the
    // clipboard (selection, edit_commands, undo, copy_paste)
    BOOL selecting;                 // bytes are selected
    std::uint64_t selectionAnchor;  // the byte the selection was started from
    std::uint64_t selectionEnd;     // the byte at its other end, where the cursor took it
    BOOL dragging;                  // button 1 went down on the client and is held
    USHORT keyShift;                // KC_SHIFT while a Shift+movement key runs: the keys it posts keep it
    BOOL insertMode;                // typing inserts (the Insert key toggles it)
    BOOL hexRunOn;                  // a byte's second digit goes on to the next byte's first (Options)
    BOOL controlDots;               // bytes below 0x20 and 0x7F show as '.' (Options)
    BOOL highContrast;              // white on black, the selection black on yellow (Options)
    EditHistory* history;           // the steps to undo and redo; made by WM_CREATE
    CopiedBytes* copied;            // what the program last put on the clipboard
    BOOL frameControlsReady;        // the status line has its fields
    // Counts every change of the document's bytes (each typed byte, each
    // undo and redo, each replacement of the document), so that a search of
    // a snapshot can tell that the document is no longer the one it read.
    std::uint64_t docChanges;

    // Find, replace and go to: the find bar, what it looks for, the search
    // that runs (find)
    FindState* find;

    // What the frame's controls were last told, so that a message that
    // changes nothing of it sends nothing (status_line, scroll_bar, shell)
    FrameControlsShown shown;
};

extern ViewState viewState;
