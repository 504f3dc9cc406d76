// Find, replace and go to: the find bar beside the main window, the
// searches that run on threads of their own over a snapshot of the
// document, the replacements, and the Go to Offset dialog.
//
// The shell routes the commands, the searches' posts and the main window's
// Escape here; everything else the find does goes through the editor's own
// modules (the selection, undo, the status line).
#pragma once

#include "platform/pm.h"

// IDM_FIND, IDM_FINDNEXT, IDM_FINDPREV, IDM_REPLACE and IDM_GOTO; FALSE for
// any other command.
BOOL runFindCommand(HWND hwnd, USHORT id);
// UM_SEARCHDONE: a search's thread has ended; its result is shown when it
// is the search the user waits for.
void searchEnded(HWND hwnd, MPARAM mp1);
// UM_SEARCHPROGRESS: how far a long search has come.
void searchProgressed(HWND hwnd, MPARAM mp1, MPARAM mp2);
// A key of the main window that the find takes: Escape, while the bar
// shows or a search runs, cancels the search and closes the bar.
BOOL findKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
// After every message: a search of a document that has changed since it
// started is stopped, since what it finds would no longer be there.
void checkSearchedDocument(HWND hwnd);
// WM_DESTROY: the searches are cancelled and their threads waited for; the
// bar goes.
void releaseFind();
