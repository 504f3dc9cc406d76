// Undo and redo.
//
// Index:
//   1. the history: steps in a deque (no copy of itself while it grows),
//      the steps done, the place of the last save
//   2. joining a typed byte to the run of typing before it
//   3. recording, undoing and redoing
//
// A step is 56 bytes: the engine's record (48, two pieces inside it) and
// the view it was made in. A million separate typed bytes cost some 56 MiB
// here and their million bytes in the engine's store.
#include "core/undo.h"

#include "core/document.h"
#include "core/selection.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "engine/edit_record.h"
#include "shell/msgbox.h"

#include <cstdint>
#include <deque>
#include <new>
#include <optional>

namespace {

// ---------------------------------------------------------------------------
// 1. The history
// ---------------------------------------------------------------------------

// The top offset the change was made at, and in its top bit whether the
// cursor was in the character area: offsets stay far below 2^63.
constexpr std::uint64_t CHARACTER_AREA = std::uint64_t{1} << 63;

struct UndoStep {
    engine::EditRecord record;
    std::uint64_t view;
};

constexpr std::size_t NOT_REACHABLE = SIZE_MAX;

}  // namespace

struct EditHistory {
    std::deque<UndoStep> steps;
    std::size_t done = 0;              // steps[0 .. done) are in the document
    std::size_t savedAt = 0;           // `done` when it was last saved or read
    bool runOpen = false;              // steps[done - 1] is a run of typing that goes on
};

namespace {

EditHistory* history()
{
    ViewState& vs = viewState;
    if (vs.history == nullptr)
        vs.history = new (std::nothrow) EditHistory();
    return vs.history;
}

void updateModified()
{
    ViewState& vs = viewState;
    const EditHistory* h = vs.history;
    vs.modified = h != nullptr && h->done != h->savedAt ? TRUE : FALSE;
}

std::uint64_t currentView()
{
    ViewState& vs = viewState;
    return vs.topOffset | (cursorArea() == ByteArea::Character ? CHARACTER_AREA : 0);
}

// ---------------------------------------------------------------------------
// 2. Joining a run of typing
// ---------------------------------------------------------------------------

// `pieces` with `more` after them, a piece that goes on where the one before
// ends joined to it, so that a run of typed bytes stays a few pieces.
void append(engine::Pieces& pieces, std::span<const engine::Piece> more)
{
    for (const engine::Piece& piece : more) {
        if (!pieces.empty() && pieces.back().continuedBy(piece))
            pieces.back() = pieces.back().joinedWith(piece);
        else
            pieces.push_back(piece);
    }
}

// The pieces of [from, to) of the bytes `pieces` hold.
void appendSlice(engine::Pieces& out, std::span<const engine::Piece> pieces, std::uint64_t from, std::uint64_t to)
{
    std::uint64_t at = 0;
    for (const engine::Piece& piece : pieces) {
        const std::uint64_t end = at + piece.length();
        if (end > from && at < to) {
            const std::uint64_t skip = from > at ? from - at : 0;
            const std::uint64_t take = std::min(end, to) - at - skip;
            const engine::Piece part = piece.after(skip).first(take);
            append(out, {&part, 1});
        }
        at = end;
    }
}

// One record for `first` and then `next`, when `next` continues it: it
// changes bytes `first` put in, or starts right after them.
std::optional<engine::EditRecord> joined(const engine::EditRecord& first, const engine::EditRecord& next)
{
    const std::uint64_t start = first.offset();
    const std::uint64_t end = start + first.insertedLength();
    engine::Pieces removed(first.removed().begin(), first.removed().end());
    engine::Pieces inserted;
    if (next.offset() == end) {
        append(removed, next.removed());
        inserted.assign(first.inserted().begin(), first.inserted().end());
        append(inserted, next.inserted());
    } else if (next.offset() >= start && next.offset() + next.removedLength() <= end) {
        appendSlice(inserted, first.inserted(), 0, next.offset() - start);
        append(inserted, next.inserted());
        appendSlice(inserted, first.inserted(), next.offset() + next.removedLength() - start, first.insertedLength());
    } else {
        return std::nullopt;
    }
    return engine::EditRecord(start, removed, inserted);
}

// ---------------------------------------------------------------------------
// 3. Recording, undoing and redoing
// ---------------------------------------------------------------------------

// Drops the steps that could be redone; a save among them can no longer be
// reached.
void dropRedoSteps(EditHistory& h)
{
    if (h.savedAt > h.done)
        h.savedAt = NOT_REACHABLE;
    h.steps.erase(h.steps.begin() + static_cast<std::ptrdiff_t>(h.done), h.steps.end());
}

// A typed byte joins the open run in place; the joined record is made
// before anything changes, so a join that finds no memory keeps the two
// records as two steps.
bool joinRun(EditHistory& h, const engine::EditRecord& record)
{
    if (!h.runOpen || h.done == 0 || h.done != h.steps.size())
        return false;
    try {
        std::optional<engine::EditRecord> whole = joined(h.steps[h.done - 1].record, record);
        if (!whole)
            return false;
        h.steps[h.done - 1].record = std::move(*whole);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Puts the view back where the step was made and the cursor on `offset`.
void showStep(HWND hwnd, const UndoStep& step, std::uint64_t offset)
{
    ViewState& vs = viewState;
    const std::uint64_t top = step.view & ~CHARACTER_AREA;
    vs.topOffset = top < vs.docLength ? top : 0;
    clearSelection(hwnd);
    computeAddressFormat();
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    showByte(hwnd, offset, (step.view & CHARACTER_AREA) != 0 ? ByteArea::Character : ByteArea::Hex);
}

// Applies the step backward or forward; a tree with no memory for the change
// stays as it was.
bool apply(HWND hwnd, const UndoStep& step, bool backward)
{
    ViewState& vs = viewState;
    try {
        if (backward)
            vs.docBuffer->undo(step.record);
        else
            vs.docBuffer->redo(step.record);
    } catch (const std::bad_alloc&) {
        errorBox(hwnd, "Speicherfehler");
        return false;
    }
    vs.docLength = vs.docBuffer->length();
    ++vs.docChanges;
    return true;
}

}  // namespace

BOOL recordChange(HWND hwnd, engine::EditRecord&& record, ChangeKind kind)
{
    ViewState& vs = viewState;
    ++vs.docChanges;
    EditHistory* h = history();
    try {
        if (h == nullptr)
            throw std::bad_alloc();
        dropRedoSteps(*h);
        if (kind == ChangeKind::Typing && joinRun(*h, record)) {
            updateModified();
            return TRUE;
        }
        h->steps.push_back(UndoStep{std::move(record), currentView()});
    } catch (const std::bad_alloc&) {
        // The change cannot be kept, so it is taken back: a change that
        // could not be undone would lose the user's bytes for good.
        try {
            vs.docBuffer->undo(record);
            vs.docLength = vs.docBuffer->length();
        } catch (const std::bad_alloc&) {
        }
        errorBox(hwnd, "Speicherfehler");
        return FALSE;
    }
    h->done = h->steps.size();
    h->runOpen = kind == ChangeKind::Typing;
    updateModified();
    return TRUE;
}

void endTypingRun()
{
    if (EditHistory* h = viewState.history)
        h->runOpen = false;
}

BOOL canUndo()
{
    const EditHistory* h = viewState.history;
    return h != nullptr && h->done > 0 && viewState.docBuffer != nullptr;
}

BOOL canRedo()
{
    const EditHistory* h = viewState.history;
    return h != nullptr && h->done < h->steps.size() && viewState.docBuffer != nullptr;
}

void undoStep(HWND hwnd)
{
    if (!canUndo())
        return;
    EditHistory& h = *viewState.history;
    h.runOpen = false;
    const UndoStep& step = h.steps[h.done - 1];
    if (!apply(hwnd, step, true))
        return;
    h.done -= 1;
    updateModified();
    showStep(hwnd, step, step.record.offset());
}

void redoStep(HWND hwnd)
{
    if (!canRedo())
        return;
    EditHistory& h = *viewState.history;
    h.runOpen = false;
    const UndoStep& step = h.steps[h.done];
    if (!apply(hwnd, step, false))
        return;
    h.done += 1;
    updateModified();
    showStep(hwnd, step, step.record.offset() + step.record.insertedLength());
}

void documentSaved()
{
    if (EditHistory* h = history()) {
        h->savedAt = h->done;
        h->runOpen = false;
    }
    updateModified();
}

void forgetHistory()
{
    ViewState& vs = viewState;
    ++vs.docChanges;
    delete vs.history;
    vs.history = nullptr;
}
