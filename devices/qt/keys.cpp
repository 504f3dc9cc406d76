#include "devices/qt/keys.h"

#include "devices/qt/codepage.h"

#include <QKeyEvent>

#include <algorithm>

namespace pm::qt {
namespace {

struct KeyInfo {
    USHORT vk = 0;
    USHORT ch = 0;  // the character the key types by itself, if any
};

KeyInfo virtualKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Left: return {VK_LEFT};
    case Qt::Key_Right: return {VK_RIGHT};
    case Qt::Key_Up: return {VK_UP};
    case Qt::Key_Down: return {VK_DOWN};
    case Qt::Key_Home: return {VK_HOME};
    case Qt::Key_End: return {VK_END};
    case Qt::Key_PageUp: return {VK_PAGEUP};
    case Qt::Key_PageDown: return {VK_PAGEDOWN};
    case Qt::Key_Tab: return {VK_TAB, 0x09};
    case Qt::Key_Backtab: return {VK_BACKTAB};
    case Qt::Key_Backspace: return {VK_BACKSPACE, 0x08};
    case Qt::Key_Delete: return {VK_DELETE};
    case Qt::Key_Insert: return {VK_INSERT};
    case Qt::Key_Enter: return {VK_ENTER, 0x0D};
    case Qt::Key_Return: return {VK_NEWLINE, 0x0D};
    case Qt::Key_Space: return {VK_SPACE, 0x20};
    case Qt::Key_Escape: return {VK_ESC};
    case Qt::Key_Shift: return {VK_SHIFT};
    case Qt::Key_Control: return {VK_CTRL};
    case Qt::Key_Alt: return {VK_ALT};
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return {static_cast<USHORT>(VK_F1 + (key - Qt::Key_F1))};
    return {};
}

// The typed text as one code page 437 byte; a control character types
// nothing here.
std::optional<unsigned char> typedByte(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() != 1)
        return std::nullopt;
    return toCodePage437(static_cast<char32_t>(codePoints.front()));
}

// X and Wayland key codes are the kernel's codes plus 8, and the kernel's
// codes are the PC keyboard's scan codes for the main block of keys.
UCHAR scanCodeOf(quint32 nativeScanCode)
{
    quint32 code = nativeScanCode >= 8 ? nativeScanCode - 8 : nativeScanCode;
    return static_cast<UCHAR>(code & 0xFF);
}

// A letter with Ctrl (and no Alt) is the control byte it types, 0x01 for
// A to 0x1A for Z, as a keyboard gives it: the program tells its Ctrl keys
// from it. The letter is the key's in the keyboard's layout.
std::optional<unsigned char> ctrlLetterByte(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return std::nullopt;
    const int key = event.key();
    if (key < Qt::Key_A || key > Qt::Key_Z)
        return std::nullopt;
    return static_cast<unsigned char>(key - Qt::Key_A + 1);
}

}  // namespace

std::optional<InputEvent> translateKey(const QKeyEvent& event, bool release, HWND frame)
{
    if (release && event.isAutoRepeat())
        return std::nullopt;

    InputEvent key;
    key.kind = InputEvent::Kind::Key;
    key.frame = frame;

    KeyInfo info = virtualKeyOf(event.key());
    if (info.vk != 0) {
        key.fs |= KC_VIRTUALKEY;
        key.vk = info.vk;
    }
    if (info.ch != 0) {
        key.fs |= KC_CHAR;
        key.ch = info.ch;
    } else if (info.vk == 0) {
        if (auto control = ctrlLetterByte(event)) {
            key.fs |= KC_CHAR;
            key.ch = *control;
        } else if (auto byte = typedByte(event.text())) {
            key.fs |= KC_CHAR;
            key.ch = *byte;
        }
    }
    key.scan = scanCodeOf(event.nativeScanCode());
    if (key.scan != 0)
        key.fs |= KC_SCANCODE;
    if (key.fs == 0)
        return std::nullopt;

    Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        key.fs |= KC_SHIFT;
    if (modifiers & Qt::ControlModifier)
        key.fs |= KC_CTRL;
    if (modifiers & Qt::AltModifier)
        key.fs |= KC_ALT;
    if (release)
        key.fs |= KC_KEYUP | KC_PREVDOWN;
    else if (event.isAutoRepeat())
        key.fs |= KC_PREVDOWN;
    key.repeat = static_cast<UCHAR>(std::clamp(event.count(), 1, 255));
    return key;
}

}  // namespace pm::qt
