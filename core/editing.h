// Keyboard editing: typed characters, VK_DELETE, VK_F2 and VK_F3.
#pragma once

#include "platform/pm.h"

// A typed character on the cursor cell.
void typeCharacter(HWND hwnd, USHORT ch);
// VK_DELETE: removes the byte under the cursor.
void deleteByte(HWND hwnd);
// VK_INSERT: switches between overtyping and inserting.
void toggleInsertMode(HWND hwnd);
// VK_F2: saves under the current name.
void saveKey(HWND hwnd);
// VK_F3: closes the window.
void closeKey(HWND hwnd);
