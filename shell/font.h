// Font selection: fixed-pitch bitmap fonts only.
#pragma once

#include "platform/pm.h"

// The font a start without stored settings draws with.
constexpr const char* DEFAULT_FONT = "10.System Monospaced";

// UM_APPLYFONT: sets the last accepted, the stored or the default font.
void applyFont(HWND hwnd);
// UM_QUERYFONT: measures the client's font into the cell size.
void queryFont(HWND hwnd);
// WM_PRESPARAMCHANGED: accepts a fixed-pitch bitmap font, refuses others.
void checkNewFont(HWND hwnd);
BOOL chooseFont(HWND window, FONTMETRICS* metrics);
BOOL setLogicalFont(HWND window, HPS hps, USHORT codePage, FONTMETRICS* metrics, LONG lcid);
