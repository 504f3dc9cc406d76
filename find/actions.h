// What the bar's buttons and keys, the menu and the main window's keys ask
// of the find; the bar and the Go to dialog call these.
#pragma once

#include "platform/pm.h"

// The next match after the cursor (or after the match shown), or the one
// before it; wrapping around at the end.
void findMatch(HWND client, bool backward);
// Every match that overlaps none before it, counted.
void countMatches(HWND client);
// The match shown becomes the replacement and the next one is found; without
// a match shown, the next one is found first.
void replaceMatch(HWND client);
// Every match, as one step of undo.
void replaceAllMatches(HWND client);
// Escape: the search the user waits for is cancelled and the bar closes.
void stopSearchAndCloseBar(HWND client);
// The Go to Offset dialog, and the cursor on the byte it names.
void goToOffset(HWND client);
