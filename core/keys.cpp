// The WM_CHAR dispatch: each key press goes to navigation or to editing,
// which never call each other.
#include "core/keys.h"

#include "core/editing.h"
#include "core/navigation.h"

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
    default:
        return alwaysTakenMove(hwnd, vk);
    }
}

// A virtual key without a character.
void plainKey(HWND hwnd, USHORT vk)
{
    if (vk == VK_DELETE)
        deleteByte(hwnd);
    else
        plainMove(hwnd, vk);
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
    if (flags & KC_VIRTUALKEY) {
        if (alwaysTakenKey(hwnd, vk))
            return TRUE;
        if (!(flags & KC_CHAR)) {
            if (flags & KC_CTRL)
                ctrlMove(hwnd, vk);
            else
                plainKey(hwnd, vk);
            return FALSE;
        }
    }
    if (flags & KC_CHAR) {
        if ((flags & KC_VIRTUALKEY) && (vk == VK_NEWLINE || vk == VK_ENTER) && enterMove(hwnd))
            return TRUE;
        typeCharacter(hwnd, ch);
    }
    return FALSE;
}
