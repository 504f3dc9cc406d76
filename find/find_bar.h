// The find bar and the replace bar: dialogs beside the main window, below
// it where the screen has room, that leave the editor free to take keys.
#pragma once

#include "find/find_state.h"
#include "platform/pm.h"

// Shows the bar (the replace bar for `replace`) with the fields kept, or
// gives the keyboard to the one that shows; the pattern's text is selected,
// to be typed over. A find bar asked to replace becomes the replace bar.
void openBar(HWND client, bool replace);
// The bar goes; its fields stay in the state.
void closeBar();
// The fields of the bar that shows into the state.
void readBarFields(FindState& state);
