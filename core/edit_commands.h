// The editing commands beyond typing: undo and redo, the clipboard's copy,
// cut and paste, and Delete of the selection.
#pragma once

#include "platform/pm.h"

// Copy's text form: the bytes as hex digits ("41 42 43"), or as the
// characters when the cursor is in the character area.
enum class CopyText { AsArea, AsHex };

// A selection, or the cursor on a byte of the document: what Copy, Cut and
// Delete take.
BOOL hasBytesToTake();
BOOL canUndo();
BOOL canRedo();

void undoStep(HWND hwnd);
void redoStep(HWND hwnd);
void copyBytes(HWND hwnd, CopyText text);
void cutBytes(HWND hwnd);
void pasteBytes(HWND hwnd);
// The selection, or the byte under the cursor as VK_DELETE removes it.
void deleteBytes(HWND hwnd);
