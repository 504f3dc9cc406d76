// A frame's menu bar from its menu resource.
#pragma once

#include "platform/device.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QMenuBar;

namespace pm::qt {

// A menu or dialog text with its "~" mnemonic as Qt's "&" (a literal "&"
// doubled). The part after a tab stays: a menu shows it right-aligned as the
// key name, and since no shortcut is set the key is not bound.
QString mnemonicText(const std::string& resourceText);

// Fills the bar: one menu per bar item, its items, separators and disabled
// items as given. Choosing an item calls `chosen` with its id.
void fillMenuBar(QMenuBar& bar, const std::vector<MenuItem>& items, const std::function<void(USHORT)>& chosen);

// Checks or unchecks, enables or disables the item with that id, in the bar
// or any menu. An item checked once shows as checkable from then on; its
// mark changes only here, never by being chosen.
void setMenuItemState(QMenuBar& bar, USHORT id, bool checked, bool disabled);

}  // namespace pm::qt
