// The scroll bar: its positions stand for the lines the view can start at,
// in the line grid of topOffset (topOffset modulo bytesPerLine), from the
// first line to the one that puts the document's last byte on the bottom
// row, where Ctrl+End puts the view.
//
// Up to 32767 lines a position is a line; beyond that the lines are mapped
// onto the positions in proportion, and the two ends onto each other
// exactly.
#include "core/scroll_bar.h"

#include "core/navigation.h"
#include "core/view_state.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint64_t LAST_POSITION = 32767;

struct BarLines {
    std::uint64_t phase;    // topOffset modulo bytesPerLine
    std::uint64_t top;      // the line the view starts at, in that grid
    std::uint64_t last;     // the last line a view starts at
};

// The grid's line that shows the last byte on the bottom row; a document
// that fits the page from the grid's first line has only that one.
BarLines barLines()
{
    ViewState& vs = viewState;
    const std::uint64_t perLine = vs.bytesPerLine;
    const std::uint64_t lines = std::max<LONG>(vs.linesPerPage, 1);
    const std::uint64_t length = vs.docLength;
    BarLines bar{};
    bar.phase = std::uint64_t{vs.topOffset} % perLine;
    bar.top = (std::uint64_t{vs.topOffset} - bar.phase) / perLine;
    if (length > bar.phase) {
        const std::uint64_t lastLine = (length - 1 - bar.phase) / perLine;
        bar.last = lastLine >= lines ? lastLine - (lines - 1) : 0;
    }
    return bar;
}

std::uint64_t positionOfLine(std::uint64_t line, std::uint64_t last)
{
    line = std::min(line, last);
    if (last <= LAST_POSITION || line == last)
        return std::min(line, LAST_POSITION);
    const auto share = static_cast<long double>(line) / static_cast<long double>(last);
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(share * LAST_POSITION + 0.5L), LAST_POSITION - 1);
}

// position * last / LAST_POSITION, without a product past 64 bits.
std::uint64_t lineOfPosition(std::uint64_t position, std::uint64_t last)
{
    position = std::min(position, LAST_POSITION);
    if (last <= LAST_POSITION)
        return std::min(position, last);
    const std::uint64_t whole = last / LAST_POSITION;
    const std::uint64_t rest = last % LAST_POSITION;
    return position * whole + position * rest / LAST_POSITION;
}

// The slider's share, visible of total, scaled into 16 bits.
void setThumb(HWND bar, std::uint64_t visible, std::uint64_t total)
{
    while (total > LAST_POSITION) {
        total >>= 1;
        visible >>= 1;
    }
    WinSendMsg(bar, SBM_SETTHUMBSIZE,
               MPFROM2SHORT(static_cast<USHORT>(std::max<std::uint64_t>(visible, 1)), static_cast<USHORT>(total)),
               nullptr);
}

HWND scrollBarOf(HWND hwnd)
{
    return WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_VERTSCROLL);
}

void moveViewToPosition(HWND hwnd, SHORT position)
{
    ViewState& vs = viewState;
    const BarLines bar = barLines();
    const std::uint64_t line = lineOfPosition(static_cast<std::uint64_t>(std::max<SHORT>(position, 0)), bar.last);
    const std::uint64_t top = bar.phase + line * vs.bytesPerLine;
    if (top == vs.topOffset)
        return;
    vs.topOffset = static_cast<decltype(vs.topOffset)>(top);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

void refreshScrollBar(HWND hwnd)
{
    ViewState& vs = viewState;
    if (!vs.frameControlsReady || vs.bytesPerLine == 0)
        return;
    const BarLines lines = barLines();
    const std::uint64_t last = std::min(lines.last, LAST_POSITION);
    const std::uint64_t position = positionOfLine(lines.top, lines.last);
    const std::uint64_t page = std::max<LONG>(vs.linesPerPage, 1);
    FrameControlsShown& shown = vs.shown;
    if (shown.barKnown && shown.barPosition == position && shown.barLast == last && shown.barVisible == page &&
        shown.barTotal == lines.last + page)
        return;
    const HWND bar = scrollBarOf(hwnd);
    WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(position)),
               MPFROM2SHORT(0, static_cast<USHORT>(last)));
    setThumb(bar, page, lines.last + page);
    shown.barKnown = TRUE;
    shown.barPosition = position;
    shown.barLast = last;
    shown.barVisible = page;
    shown.barTotal = lines.last + page;
}

// The line and page steps are the keys' (Ctrl+Up and Ctrl+Down, Page Up and
// Page Down), so the bar and the keyboard move the view alike.
void scrollFromBar(HWND hwnd, MPARAM mp2)
{
    const auto position = static_cast<SHORT>(SHORT1FROMMP(mp2));
    switch (SHORT2FROMMP(mp2)) {
    case SB_LINEUP:
        ctrlMove(hwnd, VK_UP);
        break;
    case SB_LINEDOWN:
        ctrlMove(hwnd, VK_DOWN);
        break;
    case SB_PAGEUP:
        plainMove(hwnd, VK_PAGEUP);
        break;
    case SB_PAGEDOWN:
        plainMove(hwnd, VK_PAGEDOWN);
        break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
        moveViewToPosition(hwnd, position);
        break;
    default:
        break;
    }
}
