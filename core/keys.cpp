// The WM_CHAR dispatch: each key press goes to navigation or to editing,
// which never call each other.
//
// Beside them: the Ctrl letters that stand for commands, which post the
// command as a menu would; the movement keys, which with Shift extend the
// selection and without it clear it (the keys that only move the view keep
// it, as the wheel sends them); and the Insert key, which switches between
// overtyping and inserting.
#include "core/keys.h"

#include "core/edit_commands.h"
#include "core/editing.h"
#include "core/navigation.h"
#include "core/selection.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "resources/resources.h"

namespace {

// Keys taken whatever the modifiers.
BOOL alwaysTakenKey(HWND hwnd, USHORT vk)
{
    switch (vk) {
    case VK_F2:
        saveKey(hwnd);
        return TRUE;
    case VK_F3:
        closeKey(hwnd);
        return TRUE;
    case VK_BACKSPACE:
    case VK_TAB:
    case VK_BACKTAB:
        // Moves from cell to cell that no Shift turns into a selection.
        if (alwaysTakenMove(hwnd, vk)) {
            clearSelection(hwnd);
            return TRUE;
        }
        return FALSE;
    default:
        return alwaysTakenMove(hwnd, vk);
    }
}

// --- Commands ---------------------------------------------------------------

// A Ctrl letter arrives as the control byte the letter types (Ctrl+Z as
// 0x1A); a device that gives the letter itself is understood as well.
USHORT ctrlLetter(USHORT ch)
{
    if (ch >= 0x01 && ch <= 0x1A)
        return static_cast<USHORT>('A' + ch - 1);
    if (ch >= 'a' && ch <= 'z')
        return static_cast<USHORT>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z')
        return ch;
    return 0;
}

// The command a Ctrl letter stands for, or 0 when it stands for none and
// types its control byte as any other character.
USHORT commandOfCtrlLetter(USHORT letter, bool shift)
{
    switch (letter) {
    case 'A': return IDM_SELECTALL;
    case 'C': return IDM_COPY;
    case 'X': return IDM_CUT;
    case 'V': return IDM_PASTE;
    case 'Z': return shift ? IDM_REDO : IDM_UNDO;
    case 'Y': return IDM_REDO;
    case 'N': return IDM_NEW;
    case 'O': return IDM_OPEN;
    case 'S': return shift ? IDM_SAVEAS : IDM_SAVE;
    case 'Q': return IDM_EXIT;
    case 'F': return IDM_FIND;
    case 'G': return shift ? IDM_FINDPREV : IDM_FINDNEXT;
    case 'H': return IDM_REPLACE;
    case 'J': return IDM_GOTO;
    default: return 0;
    }
}

// Posted, as the menu's command comes: the command runs after this key,
// through the same handling as the menu item.
BOOL commandKey(HWND hwnd, USHORT flags, USHORT ch)
{
    if (!(flags & KC_CTRL) || !(flags & KC_CHAR) || (flags & KC_VIRTUALKEY))
        return FALSE;
    const USHORT command = commandOfCtrlLetter(ctrlLetter(ch), (flags & KC_SHIFT) != 0);
    if (command == 0)
        return FALSE;
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return TRUE;
}

// --- Movement and the selection ---------------------------------------------

enum class SelectionEffect { None, Clear, Extend };

// The plain movement keys; with Ctrl the keys that move the cursor to the
// top or bottom row, and those that only move the view, which the wheel
// sends and which keep a selection.
SelectionEffect selectionEffectOf(USHORT flags, USHORT vk)
{
    const bool shift = (flags & KC_SHIFT) != 0;
    if (flags & KC_CTRL) {
        switch (vk) {
        case VK_PAGEUP:
        case VK_PAGEDOWN:
            return shift ? SelectionEffect::Extend : SelectionEffect::Clear;
        case VK_HOME:
        case VK_END:
        case VK_UP:
        case VK_DOWN:
            return shift ? SelectionEffect::Extend : SelectionEffect::None;
        default:
            return SelectionEffect::None;
        }
    }
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PAGEUP:
    case VK_PAGEDOWN:
        return shift ? SelectionEffect::Extend : SelectionEffect::Clear;
    default:
        return SelectionEffect::None;
    }
}

// The cursor moves exactly as without Shift. The keys a move posts (a
// wrap's VK_DOWN) carry the Shift on, so they extend the selection too.
void moveKey(HWND hwnd, USHORT flags, USHORT vk)
{
    ViewState& vs = viewState;
    const SelectionEffect effect = selectionEffectOf(flags, vk);
    if (effect == SelectionEffect::Clear)
        clearSelection(hwnd);
    if (effect == SelectionEffect::Extend) {
        anchorSelectionAtCursor();
        vs.keyShift = KC_SHIFT;
    }
    if (flags & KC_CTRL)
        ctrlMove(hwnd, vk);
    else
        plainMove(hwnd, vk);
    vs.keyShift = 0;
    if (effect == SelectionEffect::Extend)
        extendSelectionToCursor(hwnd);
}

// A virtual key without a character.
void virtualKey(HWND hwnd, USHORT flags, USHORT vk)
{
    if (!(flags & KC_CTRL) && vk == VK_DELETE)
        deleteBytes(hwnd);
    else if (!(flags & KC_CTRL) && vk == VK_INSERT)
        toggleInsertMode(hwnd);
    else
        moveKey(hwnd, flags, vk);
}

// A key the keyboard gave that moves or acts (a movement, Delete, Insert,
// Enter) ends a run of typing for undo; a typed character, the blank among
// them, and Shift, Ctrl and Alt pressed on their own do not, nor do the
// keys typing posts itself to move on, which carry a repeat count of 0.
void endTypingRunAtKey(MPARAM mp1, USHORT flags, USHORT vk)
{
    const bool fromKeyboard = CHAR3FROMMP(mp1) != 0;
    const bool acts = (flags & KC_VIRTUALKEY) && vk != VK_SPACE && vk != VK_SHIFT && vk != VK_CTRL && vk != VK_ALT;
    if (fromKeyboard && acts)
        endTypingRun();
}

}  // namespace

// Repeat count and scan code are ignored: every message is one key press.
BOOL handleKey(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if (flags & (KC_KEYUP | KC_ALT))
        return TRUE;
    endTypingRunAtKey(mp1, flags, vk);
    if (commandKey(hwnd, flags, ch))
        return TRUE;
    if (flags & KC_VIRTUALKEY) {
        if (alwaysTakenKey(hwnd, vk))
            return TRUE;
        if (!(flags & KC_CHAR)) {
            virtualKey(hwnd, flags, vk);
            return FALSE;
        }
    }
    if (flags & KC_CHAR) {
        if ((flags & KC_VIRTUALKEY) && (vk == VK_NEWLINE || vk == VK_ENTER) && enterMove(hwnd)) {
            clearSelection(hwnd);
            return TRUE;
        }
        clearSelection(hwnd);
        typeCharacter(hwnd, ch);
    }
    return FALSE;
}
