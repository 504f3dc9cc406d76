// The editing commands beyond typing.
#include "core/edit_commands.h"

#include "core/editing.h"
#include "core/selection.h"
#include "core/view_state.h"

BOOL hasBytesToTake()
{
    ViewState& vs = viewState;
    ByteRange range{};
    std::uint64_t offset = 0;
    return selectedRange(range) || (cellByte(cursorCell(), offset) && offset < vs.docLength);
}

BOOL canUndo()
{
    return FALSE;
}

BOOL canRedo()
{
    return FALSE;
}

void undoStep(HWND) {}
void redoStep(HWND) {}
void copyBytes(HWND, CopyText) {}
void cutBytes(HWND) {}
void pasteBytes(HWND) {}

void deleteBytes(HWND hwnd)
{
    deleteKey(hwnd);
}
