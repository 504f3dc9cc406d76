// What a screen reader is told of the editor window: the cursor's cell in
// words, and the selection's cells as painting highlights them.
//
// The window system already hands a screen reader the lines on the screen
// and the cursor's place in them; it knows the glyph in each cell, not that
// "4D" is a byte at some offset. Both are worked out from the view state on
// the screen only, whatever the document's size.
#include "core/screen_reader.h"

#include "core/document.h"
#include "core/render.h"
#include "core/selection.h"
#include "core/view_state.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

// Hexadecimal as wide as the offset column, as the status line writes it.
std::string hexOffset(std::uint64_t offset)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*" PRIX64, static_cast<int>(viewState.addressDigits), offset);
    return text;
}

std::string characterOf(BYTE value)
{
    if (value == ' ')
        return "space";
    if (value < 0x20 || value == 0x7F)
        return "control";
    return std::string(1, static_cast<char>(value));
}

std::string byteWords(std::uint64_t offset, ByteArea area)
{
    ViewState& vs = viewState;
    const std::string at = "offset " + hexOffset(offset);
    if (offset >= vs.docLength || vs.docBuffer == nullptr)
        return at + ", end of file";
    BYTE value = 0;
    bool unreadable = false;
    readDocumentBytes(offset, &value, 1, &unreadable);
    if (unreadable)
        return at + ", byte unreadable";
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", value);
    const std::string byte = "byte " + std::string(digits);
    const std::string character = "character " + characterOf(value);
    if (area == ByteArea::Character)
        return character + ", " + at + ", " + byte;
    return at + ", " + byte + ", " + character;
}

// Each visible line's selected digits and characters, as rectangles of
// whole cells.
std::vector<RECTL> selectedCells()
{
    ViewState& vs = viewState;
    std::vector<RECTL> cells;
    ByteRange selection{};
    if (!selectedRange(selection) || vs.charHeight <= 0)
        return cells;
    const auto run = [&](LONG baseline, ULONG column, ULONG count) {
        const LONG x = static_cast<LONG>(column) * vs.charWidth;
        const LONG bottom = baseline - vs.descender;
        cells.push_back({x, bottom, x + static_cast<LONG>(count) * vs.charWidth, bottom + vs.charHeight});
    };
    std::uint64_t offset = vs.topOffset;
    for (LONG baseline = vs.clientHeight - vs.charHeight; baseline >= 0 && offset < vs.docLength;
         baseline -= vs.charHeight, offset += vs.bytesPerLine) {
        SelectedColumns columns{};
        if (!selectedColumns(offset, selection, columns))
            continue;
        run(baseline, columns.digitColumn, columns.digitCount);
        run(baseline, columns.characterColumn, columns.characterCount);
    }
    return cells;
}

}  // namespace

std::string cursorDescription()
{
    ViewState& vs = viewState;
    const CursorCell cell = cursorCell();
    std::uint64_t offset = 0;
    std::string words;
    if (cell.area == CellArea::Address) {
        if (!byteInRow(cell.row, 0, offset))
            return "";
        words = "line offset " + hexOffset(offset);
    } else {
        if (!nearestByte(cell, offset))
            return "";
        const bool character = cell.area == CellArea::Character;
        words = byteWords(offset, character ? ByteArea::Character : ByteArea::Hex);
        if (cell.area == CellArea::Hex && cell.digitIndex == 1 && offset < vs.docLength)
            words += ", low digit";
    }
    return vs.modified ? words + ", modified" : words;
}

void refreshScreenReader(HWND hwnd, bool cursorFields)
{
    if (cursorFields)
        WinSetCaretDescription(hwnd, cursorDescription().c_str());
    const std::vector<RECTL> cells = selectedCells();
    WinSetTextSelection(hwnd, static_cast<ULONG>(cells.size()), cells.data());
}
