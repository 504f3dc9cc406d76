// Line layout and window fitting.
//
// The arithmetic (the line format, the bytes per line a width holds, the
// screen clamp) is pure; the column table and the line width read the line
// format of the view state; WM_SIZE and UM_RELAYOUT carry its results to the
// frame. The fitting is an exchange through the queue: WM_SIZE picks the
// bytes per line for the client it was given and, unless the client is an
// exact fit, posts UM_RELAYOUT, which sizes the frame to the exact text; the
// WM_SIZE that follows finds the exact fit and allocates the line buffer.
#include "core/layout.h"

#include "core/document.h"
#include "core/view_state.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>

namespace {

constexpr ULONG MIN_BYTES_PER_LINE = LineFormat::GROUP_BYTES;
constexpr LONG DEFAULT_LINES = 25;
constexpr ULONG LINE_BUFFER_SPARE = 10;
constexpr ULONG FIT_FLAGS = SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW;

ULONG sentLineWidth(HWND hwnd)
{
    return LONGFROMMR(WinSendMsg(hwnd, UM_LINEWIDTH, nullptr, nullptr));
}

HWND frameOf(HWND hwnd)
{
    return WinQueryWindow(hwnd, QW_PARENT);
}

// Whether the client was last measured in cells of another size: the font
// changed since the last WM_SIZE.
bool measuredInOtherCells()
{
    const ViewState& vs = viewState;
    if (vs.charWidth <= 0 || vs.charHeight <= 0)
        return false;
    return vs.columnsPerLine != vs.clientWidth / vs.charWidth ||
           vs.linesPerPage != (vs.clientHeight - vs.descender) / vs.charHeight;
}

// At an exact fit the line buffer is sized for the lines the client holds.
void allocateLineBuffer()
{
    ViewState& vs = viewState;
    std::free(vs.lineBuffer);
    const ULONG size = static_cast<ULONG>(vs.columnsPerLine) + LINE_BUFFER_SPARE;
    vs.lineBuffer = static_cast<CHAR*>(std::malloc(size));
    vs.lineBufferSize = vs.lineBuffer != nullptr ? size : 0;
    malloc_trim(0);
}

}  // namespace

LineFormat currentLineFormat()
{
    const ViewState& vs = viewState;
    return {vs.addressDigits, vs.bytesPerLine};
}

ULONG lineWidth()
{
    return currentLineFormat().width();
}

// Line widths grow with the bytes per line, so the first that does not fit
// ends the search.
ULONG bytesPerLineFor(ULONG addressDigits, ULONG columns)
{
    constexpr ULONG STEP = LineFormat::GROUP_BYTES;
    ULONG chosen = MIN_BYTES_PER_LINE;
    for (ULONG bytes = chosen + STEP; bytes <= LineFormat::MAX_BYTES_PER_LINE; bytes += STEP) {
        if (LineFormat{addressDigits, bytes}.width() > columns)
            break;
        chosen = bytes;
    }
    return chosen;
}

void buildColumnTable()
{
    ViewState& vs = viewState;
    const LineFormat format = currentLineFormat();
    vs.groupCount = format.groupCount();
    assert(vs.groupCount + 1 < COLUMN_TABLE_SIZE && "bytesPerLine beyond the column table");
    for (ULONG k = 0; k <= vs.groupCount + 1; ++k)
        vs.columnTable[k] = format.tableEntry(k);
}

// The position is limited with the size as given, before the size itself is
// cut, so a frame wider than the screen lands at x = 3. A stored record may
// hold any numbers, so the far edge is computed in 64 bits; the results lie
// between the inputs and the bounds, and fit again.
void clampFrameToScreen(LONG& x, LONG& y, LONG& cx, LONG& cy)
{
    const ViewState& vs = viewState;
    const auto lastStart = [](LONG screen, LONG size) { return std::int64_t{screen} - size - 1; };
    x = static_cast<LONG>(std::max<std::int64_t>(std::min<std::int64_t>(x, lastStart(vs.screenWidth, cx)), 3));
    y = static_cast<LONG>(std::max<std::int64_t>(std::min<std::int64_t>(y, lastStart(vs.screenHeight, cy)), 0));
    cx = static_cast<LONG>(std::min<std::int64_t>(cx, std::int64_t{vs.screenWidth} + vs.sizeBorderX));
    cy = static_cast<LONG>(std::min<std::int64_t>(cy, std::int64_t{vs.screenHeight} + vs.sizeBorderY));
}

MRESULT sizeClient(HWND hwnd, MPARAM mp2)
{
    ViewState& vs = viewState;
    vs.clientWidth = static_cast<SHORT>(SHORT1FROMMP(mp2));
    vs.clientHeight = static_cast<SHORT>(SHORT2FROMMP(mp2));
    // Without a measured font there is nothing to fit yet.
    if (vs.charWidth <= 0 || vs.charHeight <= 0)
        return nullptr;

    // A failed query reads as a frame that is not minimized.
    SWP swp{};
    if (!WinQueryWindowPos(frameOf(hwnd), &swp))
        reportApiError(vs.hab, hwnd, "qwpos");
    if (swp.fl & SWP_MINIMIZE)
        return nullptr;

    vs.columnsPerLine = vs.clientWidth / vs.charWidth;
    vs.linesPerPage = static_cast<SHORT>((vs.clientHeight - vs.descender) / vs.charHeight);

    // topOffset stays: the first byte shown is kept whatever the new line length.
    vs.cursorX = static_cast<LONG>(vs.columnTable[0]) * vs.charWidth;
    vs.cursorY = vs.clientHeight - vs.charHeight - vs.descender;
    WinPostMsg(hwnd, UM_MAKECURSOR, MPFROMLONG(static_cast<ULONG>(vs.cursorX)),
               MPFROMLONG(static_cast<ULONG>(vs.cursorY)));

    const ULONG previousBytesPerLine = vs.bytesPerLine;
    vs.bytesPerLine = bytesPerLineFor(vs.addressDigits, static_cast<ULONG>(vs.columnsPerLine));

    const bool exactFit = sentLineWidth(hwnd) == static_cast<ULONG>(vs.columnsPerLine) &&
                          (vs.clientHeight - vs.descender) % vs.charHeight == 0;
    if (exactFit) {
        allocateLineBuffer();
        // The column table and address width still describe the old line.
        if (vs.bytesPerLine != previousBytesPerLine)
            WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
        return nullptr;
    }
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    return nullptr;
}

void relayout(HWND hwnd)
{
    ViewState& vs = viewState;
    const HWND frame = frameOf(hwnd);
    computeAddressFormat();
    buildColumnTable();

    RECTL rect{0, 0, static_cast<LONG>(sentLineWidth(hwnd)) * vs.charWidth,
               vs.linesPerPage * vs.charHeight + vs.descender};
    const bool calculated = WinCalcFrameRect(frame, &rect, FALSE);
    if (!calculated)
        reportApiError(vs.hab, hwnd, "calc");

    SWP swp{};
    if (!WinQueryWindowPos(frame, &swp))
        reportApiError(vs.hab, hwnd, "qwpos");

    // Without the frame's size for the text the frame keeps its present
    // size: no new WM_SIZE follows, so the exchange comes to rest instead of
    // failing again and again.
    LONG x = swp.x;
    LONG y = swp.y;
    LONG cx = calculated ? rect.xRight - rect.xLeft : swp.cx;
    LONG cy = calculated ? rect.yTop - rect.yBottom : swp.cy;
    clampFrameToScreen(x, y, cx, cy);
    // While the help error box is up, the fitting must not take the
    // activation away from it.
    const ULONG flags = vs.helpErrorShowing ? FIT_FLAGS : FIT_FLAGS | SWP_ACTIVATE;
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, flags);
    // A frame that keeps its size (maximised, or held by the screen) gets no
    // WM_SIZE; after a font change its client would stay measured in the old
    // cells, with lines too long and the cursor off the grid. It is measured
    // here as WM_SIZE measures it.
    if (measuredInOtherCells())
        sizeClient(hwnd, MPFROM2SHORT(static_cast<USHORT>(vs.clientWidth), static_cast<USHORT>(vs.clientHeight)));
}

void placeFrameByDefault(HWND hwnd)
{
    ViewState& vs = viewState;
    const HWND frame = frameOf(hwnd);
    SWP proposed{};
    WinQueryTaskSizePos(vs.hab, 0, &proposed);

    const LONG clientHeight = std::min(proposed.cy, DEFAULT_LINES * vs.charHeight + vs.descender);
    const RECTL client{0, 0, static_cast<LONG>(sentLineWidth(hwnd)) * vs.charWidth, clientHeight};
    RECTL rect = client;
    // Without the frame's decorations the client's own size is the best guess.
    if (!WinCalcFrameRect(frame, &rect, FALSE)) {
        reportApiError(vs.hab, hwnd, "calc");
        rect = client;
    }
    LONG x = proposed.x;
    LONG y = proposed.y;
    LONG cx = rect.xRight - rect.xLeft;
    LONG cy = rect.yTop - rect.yBottom;
    clampFrameToScreen(x, y, cx, cy);
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, FIT_FLAGS | SWP_ACTIVATE);
}
