// Qt key events as the layer's Key events (WM_CHAR flags and fields).
#pragma once

#include "platform/device.h"

#include <optional>

class QKeyEvent;

namespace pm::qt {

// The Key event for a key going down (release false) or up. Nothing for the
// releases Qt reports between the presses of an autorepeat: a held key only
// repeats its press, with KC_PREVDOWN.
std::optional<InputEvent> translateKey(const QKeyEvent& event, bool release, HWND frame);

}  // namespace pm::qt
