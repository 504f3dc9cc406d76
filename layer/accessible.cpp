// What a screen reader is told of a client: its lines as text, made from
// the text shadow (the byte drawn in each cell), its cursor as the caret,
// and what the program says beside them (the caret's description, the
// selected cells).
//
// Nothing is made while no screen reader listens. While one does, each
// client whose cells, cursor or font changed is looked at once the queue is
// idle: its text is made again (a few thousand cells), held against the
// text last told, and only what differs is told, as changes a screen reader
// can follow: the lines a scroll moved out and in, then, within each line,
// the words drawn anew (or the stretch from the first to the last, when
// more than a typed byte's). So the work is in proportion to what the
// client shows, and typing a digit tells the byte's new value, not the
// whole line.
//
// Index:
//   1. the grid of cells: lines, rows and columns from pixels
//   2. the text of a client now
//   3. what changed since it was last told
//   4. telling the device; the program's calls
#include "layer/layer.h"

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. The grid of cells
// ---------------------------------------------------------------------------

// The rows of the client's font's cells from its top edge down, as many as
// have their baseline inside the client, each `columns` wide.
struct Grid {
    LONG cellWidth = 0;
    LONG cellHeight = 0;
    LONG descender = 0;
    LONG clientHeight = 0;
    int rows = 0;
    int columns = 0;

    LONG baselineOf(int row) const { return clientHeight - (row + 1) * cellHeight; }
    int offsetOf(int row, int column) const { return row * (columns + 1) + column; }

    // The row whose cells hold the pixel row y (client coordinates), which
    // may be outside the lines.
    int rowAt(LONG y) const
    {
        const LONG fromTop = clientHeight - descender - 1 - y;
        return static_cast<int>(fromTop >= 0 ? fromTop / cellHeight : (fromTop - cellHeight + 1) / cellHeight);
    }
};

Grid gridOf(const Window& client)
{
    const FONTMETRICS& m = (client.font ? *client.font : defaultFont()).metrics();
    Grid grid;
    grid.cellWidth = m.lMaxCharInc;
    grid.cellHeight = m.lMaxBaselineExt;
    grid.descender = m.lMaxDescender;
    grid.clientHeight = client.clientCy;
    if (grid.cellWidth > 0 && grid.cellHeight > 0) {
        grid.rows = static_cast<int>(client.clientCy / grid.cellHeight);
        grid.columns = static_cast<int>(client.clientCx / grid.cellWidth);
    }
    return grid;
}

// The offset of the cell that holds the middle of the rectangle, or -1
// outside the lines.
int cellOffsetAt(const Grid& grid, const RECTL& cell)
{
    if (grid.rows == 0 || grid.columns == 0)
        return -1;
    const int row = grid.rowAt((cell.yBottom + cell.yTop - 1) / 2);
    const LONG middle = (cell.xLeft + cell.xRight - 1) / 2;
    const int column = middle >= 0 ? static_cast<int>(middle / grid.cellWidth) : -1;
    if (row < 0 || row >= grid.rows || column < 0 || column >= grid.columns)
        return -1;
    return grid.offsetOf(row, column);
}

// A selected run: the whole cells the rectangle covers in the row of its
// middle, cut to the line.
std::optional<AccessibleText::Run> runOf(const Grid& grid, const RECTL& cells)
{
    if (grid.rows == 0 || grid.columns == 0 || isEmpty(cells))
        return std::nullopt;
    const int row = grid.rowAt((cells.yBottom + cells.yTop - 1) / 2);
    const LONG first = std::max<LONG>(cells.xLeft, 0) / grid.cellWidth;
    const LONG end = std::min<LONG>((cells.xRight + grid.cellWidth - 1) / grid.cellWidth, grid.columns);
    if (row < 0 || row >= grid.rows || first >= end)
        return std::nullopt;
    return AccessibleText::Run{grid.offsetOf(row, static_cast<int>(first)), static_cast<int>(end - first)};
}

// ---------------------------------------------------------------------------
// 2. The text of a client now
// ---------------------------------------------------------------------------

// A row of the shadow as a line of the grid: cells drawn off its columns
// (in another font) are no part of it.
std::string lineOf(const Window& client, const Grid& grid, int row)
{
    std::string line(static_cast<std::size_t>(grid.columns), ' ');
    const auto found = client.shadow.find(grid.baselineOf(row));
    if (found == client.shadow.end())
        return line;
    for (const auto& [x, cell] : found->second) {
        if (x < 0 || x % grid.cellWidth != 0 || x / grid.cellWidth >= grid.columns)
            continue;
        line[static_cast<std::size_t>(x / grid.cellWidth)] = cell.byte;
    }
    return line;
}

// ---------------------------------------------------------------------------
// 3. What changed since it was last told
// ---------------------------------------------------------------------------

std::string joined(const std::vector<std::string>& lines, std::size_t first, std::size_t end)
{
    std::string text;
    for (std::size_t i = first; i < end; ++i)
        (text += lines[i]) += '\n';
    return text;
}

// The characters of the first `count` lines, their line ends included.
int textLength(const std::vector<std::string>& lines, std::size_t count)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i)
        length += lines[i].size() + 1;
    return static_cast<int>(length);
}

bool blankIn(const std::string& a, const std::string& b, std::size_t i) { return a[i] == ' ' && b[i] == ' '; }

// More words drawn anew in one line than a typed byte changes (its digits
// and its character) are one change, from the first to the last: a page
// that moves on tells a change a line, not one for each byte.
constexpr std::size_t WORDS_APART = 2;

// The words of a line drawn anew, `was` becoming `now` (as long as each
// other): each run of differing cells widened to the words around it, so
// that a digit typed over a byte tells the byte's two digits.
void wordChanges(const std::string& was, const std::string& now, int lineOffset, std::vector<TextChange>& out)
{
    const std::size_t width = was.size();
    const std::size_t before = out.size();
    std::size_t lineFirst = 0;
    std::size_t lineEnd = 0;
    for (std::size_t i = 0; i < width;) {
        if (was[i] == now[i]) {
            ++i;
            continue;
        }
        std::size_t first = i;
        std::size_t end = i + 1;
        while (first > 0 && !blankIn(was, now, first - 1))
            --first;
        while (end < width && !blankIn(was, now, end))
            ++end;
        if (out.size() == before)
            lineFirst = first;
        lineEnd = end;
        out.push_back({lineOffset + static_cast<int>(first), was.substr(first, end - first), now.substr(first, end - first)});
        i = end;
    }
    if (out.size() - before > WORDS_APART) {
        out.resize(before);
        out.push_back({lineOffset + static_cast<int>(lineFirst), was.substr(lineFirst, lineEnd - lineFirst),
                       now.substr(lineFirst, lineEnd - lineFirst)});
    }
}

// Lines whose text moved up by `shift` rows (down for a negative one) are
// lines a scroll took out on one side and brought in on the other; what
// is left is compared line by line.
std::vector<TextChange> textChanges(const AccessibleText& told, const AccessibleText& now, int shift)
{
    std::vector<TextChange> changes;
    std::vector<std::string> lines = told.lines;
    const bool sameGrid = told.cellWidth == now.cellWidth && told.cellHeight == now.cellHeight &&
                          (lines.empty() || now.lines.empty() || lines.front().size() == now.lines.front().size());
    if (!sameGrid) {
        changes.push_back({0, joined(lines, 0, lines.size()), joined(now.lines, 0, now.lines.size())});
        return changes;
    }
    const auto rows = static_cast<int>(lines.size());
    if (shift > 0 && shift < rows) {
        changes.push_back({0, joined(lines, 0, static_cast<std::size_t>(shift)), ""});
        lines.erase(lines.begin(), lines.begin() + shift);
    } else if (shift < 0 && -shift < rows && -shift < static_cast<int>(now.lines.size())) {
        const auto moved = static_cast<std::size_t>(-shift);
        const std::size_t kept = lines.size() - moved;
        changes.push_back({textLength(lines, kept), joined(lines, kept, lines.size()), ""});
        lines.resize(kept);
        changes.push_back({0, "", joined(now.lines, 0, moved)});
        lines.insert(lines.begin(), now.lines.begin(), now.lines.begin() + static_cast<std::ptrdiff_t>(moved));
    }
    // Lines gone from the bottom, or come there.
    if (lines.size() > now.lines.size()) {
        changes.push_back({textLength(lines, now.lines.size()), joined(lines, now.lines.size(), lines.size()), ""});
        lines.resize(now.lines.size());
    } else if (lines.size() < now.lines.size()) {
        changes.push_back({textLength(lines, lines.size()), "", joined(now.lines, lines.size(), now.lines.size())});
        lines.insert(lines.end(), now.lines.begin() + static_cast<std::ptrdiff_t>(lines.size()), now.lines.end());
    }
    int lineOffset = 0;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        if (lines[row] != now.lines[row])
            wordChanges(lines[row], now.lines[row], lineOffset, changes);
        lineOffset += static_cast<int>(now.lines[row].size()) + 1;
    }
    return changes;
}

void tellClient(Window& client)
{
    ScreenReaderState& reader = client.screenReader;
    const AccessibleText now = accessibleTextOf(client);
    const int shift = now.cellHeight > 0 && reader.scrolled % now.cellHeight == 0 ? reader.scrolled / now.cellHeight : 0;
    AccessibleChanges changes;
    changes.text = textChanges(reader.told, now, shift);
    changes.caretMoved = now.caret >= 0 && (now.caret != reader.told.caret || shift != 0);
    changes.descriptionChanged = now.caretDescription != reader.told.caretDescription;
    changes.selectionChanged = now.selection != reader.told.selection;
    reader.scrolled = 0;
    reader.stale = false;
    if (changes.text.empty() && !changes.caretMoved && !changes.descriptionChanged && !changes.selectionChanged)
        return;
    reader.told = now;
    device().tellScreenReader(client.frame, now, changes);
}

ScreenReaderState* readerOf(HWND hwnd)
{
    Window* client = findClient(hwnd);
    return client ? &client->screenReader : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// 4. Telling the device; the program's calls
// ---------------------------------------------------------------------------

AccessibleText accessibleTextOf(const Window& client)
{
    const Grid grid = gridOf(client);
    AccessibleText text;
    text.cellWidth = grid.cellWidth;
    text.cellHeight = grid.cellHeight;
    // The top `descender` rows of the client are above the first line's cells.
    text.top = grid.descender;
    text.lines.reserve(static_cast<std::size_t>(grid.rows));
    for (int row = 0; row < grid.rows; ++row)
        text.lines.push_back(lineOf(client, grid, row));
    const Cursor& c = client.cursor;
    if (c.exists)
        text.caret = cellOffsetAt(grid, {c.x, c.y, c.x + std::max<LONG>(c.cx, 1), c.y + std::max<LONG>(c.cy, 1)});
    text.caretDescription = client.screenReader.caretDescription;
    for (const RECTL& cells : client.screenReader.selection)
        if (const std::optional<AccessibleText::Run> run = runOf(grid, cells))
            text.selection.push_back(*run);
    return text;
}

void noteTextScrolled(Window& client, LONG dy)
{
    client.screenReader.scrolled += dy;
    noteTextChanged(client);
}

void tellScreenReaders()
{
    LayerState& state = layerState();
    const bool listens = device().screenReaderListens();
    // A screen reader that starts listening is told every client at once.
    const bool started = listens && !state.screenReaderListened;
    state.screenReaderListened = listens;
    for (auto& [hwnd, w] : state.windows) {
        const bool client = w.frame != NULLHANDLE && !w.isFrame && !w.frameControl && w.dialog == NULLHANDLE;
        if (!client || !(w.screenReader.stale || started))
            continue;
        if (listens) {
            tellClient(w);
        } else {
            // What it is told then is everything, not what changed.
            w.screenReader.told = {};
            w.screenReader.scrolled = 0;
            w.screenReader.stale = false;
        }
    }
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

BOOL WinSetCaretDescription(HWND client, PCSZ text)
{
    ScreenReaderState* reader = readerOf(client);
    if (!reader)
        return FALSE;
    std::string description = text ? text : "";
    if (description != reader->caretDescription) {
        reader->caretDescription = std::move(description);
        reader->stale = true;
    }
    return TRUE;
}

BOOL WinSetTextSelection(HWND client, ULONG count, const RECTL* runs)
{
    ScreenReaderState* reader = readerOf(client);
    if (!reader)
        return FALSE;
    if (count > 0 && !runs) {
        setError(PMERR_INVALID_PARAMETER, "no runs for the selection");
        return FALSE;
    }
    std::vector<RECTL> selection(runs, runs + count);
    const auto same = [](const RECTL& a, const RECTL& b) {
        return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
    };
    if (!std::equal(selection.begin(), selection.end(), reader->selection.begin(), reader->selection.end(), same)) {
        reader->selection = std::move(selection);
        reader->stale = true;
    }
    return TRUE;
}
