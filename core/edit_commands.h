// The editing commands beyond typing: the clipboard's copy, cut and paste,
// and Delete of the selection.
#pragma once

#include "platform/pm.h"

// Copy's text form: the bytes as hex digits ("41 42 43"), or as the
// characters when the cursor is in the character area.
enum class CopyText { AsArea, AsHex };

// A selection, or the cursor on a byte of the document: what Copy, Cut and
// Delete take.
BOOL hasBytesToTake();

void copyBytes(HWND hwnd, CopyText text);
void cutBytes(HWND hwnd);
// At the cursor: over the bytes in overtype mode, before the cursor's byte
// in insert mode.
void pasteBytes(HWND hwnd);
// The selection, or the byte under the cursor as VK_DELETE removes it.
void deleteBytes(HWND hwnd);

// WM_RENDERFMT: makes a promised form of the copy for another program.
void renderCopied(HWND hwnd, ULONG format);
// WM_DESTROYCLIPBOARD: the copy is no longer on the clipboard.
void copyGone();
// The document is let go: its steps go, and a copy of it pastes as bytes.
void documentLetGo();
// WM_DESTROY: the steps and the copy go.
void releaseEditing();
