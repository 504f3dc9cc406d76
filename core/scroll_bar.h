// The scroll bar beside the lines: the view's place in the document, and
// the bar's actions moving the view.
//
// The bar's positions are 16 bits: a document of more lines than that is
// mapped onto them in proportion, the first line at the first position and
// the last page at the last, both exactly.
#pragma once

#include "platform/pm.h"

// Sets the bar's range, position and slider from the view.
void refreshScrollBar(HWND hwnd);
// WM_VSCROLL: a line or page step, or the slider dragged to a position.
void scrollFromBar(HWND hwnd, MPARAM mp2);
