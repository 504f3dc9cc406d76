// What tests and the scenario runner read back from the layer.
#include "platform/inspect.h"

#include "layer/layer.h"

namespace pm::inspect {

using namespace pm::layer;

// The pointer leads into the window's own entry, so it must not be kept past that window's end. A
// frame or an unknown handle gives null.
const Surface* clientSurface(HWND client)
{
    const Window* w = findWindow(client);
    return w && !w->isFrame ? &w->surface : nullptr;
}

std::string textRow(HWND client, LONG baselineY)
{
    const Window* w = findWindow(client);
    if (!w || w->isFrame)
        return {};
    auto row = w->shadow.find(baselineY);
    if (row == w->shadow.end())
        return {};
    const LONG cx = (w->font ? *w->font : defaultFont()).metrics().lMaxCharInc;
    std::string text;
    // The width divides x below, so zero must not get that far.
    if (cx <= 0)
        return text;
    // Cells drawn off the current font's grid (in another font) are not
    // part of any column.
    for (const auto& [x, cell] : row->second) {
        if (x < 0 || x % cx != 0)
            continue;
        const auto column = static_cast<std::size_t>(x / cx);
        // Gaps between cells read as blanks: with cells 8 wide, one at x 0 and one at x 24 give
        // four characters, the middle two blank.
        if (text.size() <= column)
            text.resize(column + 1, ' ');
        text[column] = cell.byte;
    }
    return text;
}

std::optional<CellColours> cellColours(HWND client, LONG baselineY, LONG column)
{
    const Window* w = findWindow(client);
    if (!w || w->isFrame || column < 0)
        return std::nullopt;
    auto row = w->shadow.find(baselineY);
    if (row == w->shadow.end())
        return std::nullopt;
    const LONG x = column * (w->font ? *w->font : defaultFont()).metrics().lMaxCharInc;
    for (const auto& [cellX, cell] : row->second) {
        if (cellX == x) {
            CellColours colours{cell.fore, std::nullopt};
            // NO_BACKGROUND has its high byte set, which no 0x00RRGGBB colour has, so a painted
            // black (0) still counts as a background.
            if (cell.back != NO_BACKGROUND)
                colours.background = cell.back;
            return colours;
        }
    }
    return std::nullopt;
}

CursorState cursor(HWND client)
{
    const Window* w = findWindow(client);
    if (!w || w->isFrame)
        return {};
    return w->cursor;
}

// Both traces live in LayerState and last no longer than that state.
void setMessageTrace(MessageTrace trace) { layerState().trace = std::move(trace); }

void setTextTrace(TextTrace trace) { layerState().textTrace = std::move(trace); }

BOOL runUntilIdle(HAB hab)
{
    for (;;) {
        if (layerState().quitReached)
            return FALSE;
        QMSG q{};
        if (fetchMessage(q, false, true) == Fetch::Nothing) {
            // A worker thread may still post: idle is once it cannot.
            if (!threadsMayPost())
                return TRUE;
            // A wait can end with a new post or with the last worker's end, so the queue is read
            // again before idle is reported.
            waitForThreads();
            continue;
        }
        if (q.msg == WM_QUIT) {
            // The flag outlasts this call: a later run returns FALSE at once and leaves whatever
            // is still queued undispatched.
            layerState().quitReached = true;
            return FALSE;
        }
        WinDispatchMsg(hab, &q);
    }
}

}  // namespace pm::inspect
