// Undo and redo: every change of the document's bytes is kept as a step,
// the engine's record of the change (the pieces it removed and put in, never
// the bytes) with the view it was made in.
//
// A run of typing is one step: a typed byte that continues the last step
// (the next byte, or one the run itself put there) joins it until anything
// else happens. The document counts as modified exactly when the steps
// done differ from those done when it was last saved or read.
#pragma once

#include "platform/pm.h"

namespace engine {
class EditRecord;
}

enum class ChangeKind {
    Typing,  // joins a run of typing
    Step,    // a step of its own (Delete, Cut, Paste)
};

// Keeps the change the document just went through; the steps that could be
// redone go. When there is no memory for it the change is taken back and
// the user told ("Speicherfehler"): FALSE.
BOOL recordChange(HWND hwnd, engine::EditRecord&& record, ChangeKind kind);
// The next typed byte starts a step of its own (a command, a click, a
// save came between).
void endTypingRun();
BOOL canUndo();
BOOL canRedo();
// Takes the last step back, or does the one taken back again, and shows
// its place: the view it was made in, the cursor on its first byte (after
// a redo on the byte after it).
void undoStep(HWND hwnd);
void redoStep(HWND hwnd);
// The document is what its file now holds (a save).
void documentSaved();
// The document was replaced: its steps go with it.
void forgetHistory();
