// Painting: the text of a display line, and WM_PAINT.
//
// A line reads " OFFSET  HH HH ... | HH ...  characters", each piece in the
// columns LineFormat gives it. The text ends at the first byte past the end
// of the document, so a short last line keeps its separators but shows no
// characters beyond the document. A byte the document cannot read (its file
// failed, or another program changed it) is shown as "??" and "?", never as
// a value it does not have, and painting posts UM_READFAILED for the box.
//
// The selected bytes are drawn once more over their line, on a highlight:
// their digits (with the blanks and bars between them) and their
// characters. Without a selection a line is one text call, as ever.
#include "core/render.h"

#include "core/document.h"
#include "core/hextext.h"
#include "core/layout.h"
#include "core/selection.h"
#include "core/view_state.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little, "the line text is assembled in little-endian words");

constexpr ULONG GROUP_BYTES = LineFormat::GROUP_BYTES;
constexpr ULONG MAX_ADDRESS_DIGITS = 16;  // a 64-bit offset
// Up to this many digits the offset is written from its low 32 bits.
constexpr ULONG SHORT_ADDRESS_DIGITS = 8;
constexpr LineFormat WIDEST_LINE{MAX_ADDRESS_DIGITS, LineFormat::MAX_BYTES_PER_LINE};
// The text is written in 8-byte stores, the last of which may reach this
// far past the terminator.
constexpr ULONG STORE_SLACK = 8;

// The digits of every byte value, made once by hexByteToText: `pair` the two
// digits, `cell` a blank, the two digits and a blank, so that one store
// writes a byte's three columns and the next store covers the fourth.
struct HexTables {
    std::uint16_t pair[256];
    std::uint32_t cell[256];
    // The cell of the first and of the second byte of a pair, placed as
    // one 8-byte store takes them.
    std::uint64_t cellPair[2][256];
};

HexTables makeHexTables()
{
    HexTables made{};
    for (ULONG value = 0; value < 256; ++value) {
        CHAR text[4] = {' ', '?', '?', ' '};
        hexByteToText(value, &text[1]);
        std::memcpy(&made.pair[value], &text[1], 2);
        std::memcpy(&made.cell[value], text, 4);
        made.cellPair[0][value] = made.cell[value];
        made.cellPair[1][value] = std::uint64_t{made.cell[value]} << 24;
    }
    return made;
}

// Made before the program runs: painting asks for it once per byte.
const HexTables hexTables = makeHexTables();

void store8(CHAR* at, std::uint64_t word)
{
    std::memcpy(at, &word, 8);
}

// Bytes a line's text takes with its terminator and the reach of the last
// store.
constexpr ULONG lineTextSize(const LineFormat& format)
{
    return format.textLength() + 1 + STORE_SLACK;
}

// Digits of `offset` as addressFormat prints it: zero-padded to
// addressDigits, wider when the offset needs more (as "%0NX" does).
ULONG addressDigitsFor(std::uint64_t offset)
{
    ViewState& vs = viewState;
    const ULONG needed = std::max<ULONG>((static_cast<ULONG>(std::bit_width(offset)) + 3) / 4, 1);
    return std::max(needed, std::min(vs.addressDigits, MAX_ADDRESS_DIGITS));
}

// The line buffer is sized at each exact fit. Before the first one, or when
// the window can reach none, a line may need more: the buffer grows to the
// whole line so that lines are never cut.
bool reserveLineBuffer(ULONG size)
{
    ViewState& vs = viewState;
    if (vs.lineBufferSize >= size)
        return true;
    CHAR* grown = static_cast<CHAR*>(std::realloc(vs.lineBuffer, size));
    if (grown == nullptr)
        return false;
    vs.lineBuffer = grown;
    vs.lineBufferSize = size;
    return true;
}

// The eight hexadecimal digits of a 32-bit value, as one little-endian word.
std::uint64_t eightDigits(ULONG value)
{
    const HexTables& tables = hexTables;
    std::uint64_t text = 0;
#pragma GCC unroll 4
    for (ULONG k = 0; k < 4; ++k)
        text |= std::uint64_t{tables.pair[(value >> (24 - 8 * k)) & 0xFF]} << (16 * k);
    return text;
}

// The last `digits` of the sixteen hexadecimal digits of `offset`.
CHAR* writeAddress(CHAR* p, std::uint64_t offset, ULONG digits)
{
    if (digits <= SHORT_ADDRESS_DIGITS) {
        store8(p, eightDigits(static_cast<ULONG>(offset)) >> (8 * (SHORT_ADDRESS_DIGITS - digits)));
        return p + digits;
    }
    CHAR text[MAX_ADDRESS_DIGITS];
    store8(text, eightDigits(static_cast<ULONG>(offset >> 32)));
    store8(text + SHORT_ADDRESS_DIGITS, eightDigits(static_cast<ULONG>(offset)));
    std::memcpy(p, text + MAX_ADDRESS_DIGITS - digits, digits);
    return p + digits;
}

// A group of eight bytes, all in the document, from the blank before its
// first digit: one 8-byte store for each two bytes, overwriting the blank
// the store before left after its digits.
void writeFullGroup(CHAR* p, const BYTE* bytes)
{
    const HexTables& tables = hexTables;
    static_assert(LineFormat::BYTE_CELLS == 3 && GROUP_BYTES % 2 == 0, "one store takes the cells of two bytes");
#pragma GCC unroll 4
    for (ULONG j = 0; j < GROUP_BYTES; j += 2, p += 2 * LineFormat::BYTE_CELLS)
        store8(p, tables.cellPair[0][bytes[j]] | tables.cellPair[1][bytes[j + 1]]);
}

// Bytes from `first` to `end` of the line, those from `present` on past the
// end of the document.
void writePartialGroup(CHAR* p, const BYTE* bytes, ULONG first, ULONG end, ULONG present)
{
    const HexTables& tables = hexTables;
    constexpr std::uint32_t BLANKS = 0x20202020;
    for (ULONG i = first; i < end; ++i, p += LineFormat::BYTE_CELLS)
        std::memcpy(p, i < present ? &tables.cell[bytes[i]] : &BLANKS, 4);
}

// The bytes as characters; a zero byte would end the text early, so it
// shows as a blank. Eight at a time: a byte that is zero gets 0x80 in
// `zero`, which becomes its 0x20.
void writeCharacters(CHAR* p, const BYTE* bytes, ULONG present)
{
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    ULONG i = 0;
    for (; i + 8 <= present; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const std::uint64_t zero = ~(((word & LOW7) + LOW7) | word | LOW7);
        store8(p + i, word | ((zero >> 7) * 0x20));
    }
    for (; i < present; ++i)
        p[i] = bytes[i] != 0 ? static_cast<CHAR>(bytes[i]) : ' ';
    p[present] = '\0';
}

// The control bytes below the blank and DEL as dots, for a reader who would
// take their glyphs (0x0A's inverted block) for something else.
void dotControlBytes(CHAR* p, const BYTE* bytes, ULONG present)
{
    for (ULONG i = 0; i < present; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F)
            p[i] = '.';
}

// What cannot be read is marked where its digits and its character stand.
void markUnreadable(CHAR* out, const LineFormat& format, const bool* unreadable, ULONG present)
{
    for (ULONG i = 0; i < present; ++i) {
        if (!unreadable[i])
            continue;
        CHAR* digits = out + format.groupStart(LineFormat::groupOf(i)) + LineFormat::offsetInGroup(i);
        digits[0] = digits[1] = '?';
        out[format.characterStart() + i] = '?';
    }
}

// The text of a line into `out`, which has room for lineTextSize bytes.
// Each piece is stored where the format puts it, left to right, so that a
// store reaching past its piece is overwritten by the next one. Returns 0,
// or why a byte of the line could not be read.
ULONG writeLine(CHAR* out, std::uint64_t offset, LineFormat format)
{
    const ViewState& vs = viewState;
    const ULONG bytesPerLine = format.bytesPerLine;
    const ULONG present =
        vs.docLength > offset ? static_cast<ULONG>(std::min<std::uint64_t>(vs.docLength - offset, bytesPerLine)) : 0;
    BYTE lineBytes[LineFormat::MAX_BYTES_PER_LINE] = {};
    bool unreadable[LineFormat::MAX_BYTES_PER_LINE] = {};
    const ULONG why = present != 0 ? readDocumentBytes(offset, lineBytes, present, unreadable) : 0;
    const BYTE* bytes = lineBytes;

    std::memset(out, ' ', LineFormat::LEAD);
    // The address's store may reach past its digits; the gap and the first
    // cell overwrite what it left there.
    writeAddress(out + LineFormat::LEAD, offset, format.addressDigits);
    std::memset(out + LineFormat::LEAD + format.addressDigits, ' ', LineFormat::ADDRESS_GAP);
    // Each group is followed by the separator; the two blanks before the
    // characters take the place of the last one.
    constexpr CHAR SEPARATOR[] = " |";
    static_assert(sizeof SEPARATOR - 1 == LineFormat::SEPARATOR, "the separator's text is the format's width");
    // A group's cells start with the blank before its first high digit.
    CHAR* cells = out + format.groupStart(0) - 1;
    ULONG first = 0;
    for (; first + GROUP_BYTES <= present; first += GROUP_BYTES, cells += LineFormat::GROUP_STRIDE) {
        writeFullGroup(cells, bytes + first);
        std::memcpy(cells + LineFormat::GROUP_CELLS, SEPARATOR, LineFormat::SEPARATOR);
    }
    for (; first < bytesPerLine; first += GROUP_BYTES, cells += LineFormat::GROUP_STRIDE) {
        writePartialGroup(cells, bytes, first, first + GROUP_BYTES, present);
        std::memcpy(cells + LineFormat::GROUP_CELLS, SEPARATOR, LineFormat::SEPARATOR);
    }
    const ULONG hexEnd = format.hexEnd();
    std::memset(out + hexEnd, ' ', LineFormat::CHARACTER_GAP);
    writeCharacters(out + hexEnd + LineFormat::CHARACTER_GAP, bytes, present);
    if (vs.controlDots)
        dotControlBytes(out + hexEnd + LineFormat::CHARACTER_GAP, bytes, present);
    if (why != 0)
        markUnreadable(out, format, unreadable, present);
    return why;
}

}  // namespace

ULONG formatLine(std::uint64_t offset)
{
    ViewState& vs = viewState;
    const LineFormat format{addressDigitsFor(offset), vs.bytesPerLine};
    const ULONG needed = lineTextSize(format);
    if (reserveLineBuffer(needed))
        return writeLine(vs.lineBuffer, offset, format);
    // No memory for a whole line: the text is cut to the buffer there is.
    if (vs.lineBufferSize == 0)
        return 0;
    static CHAR line[lineTextSize(WIDEST_LINE)];
    assert(needed <= sizeof line && "bytesPerLine beyond the widest line");
    const ULONG why = writeLine(line, offset, format);
    std::memcpy(vs.lineBuffer, line, vs.lineBufferSize - 1);
    vs.lineBuffer[vs.lineBufferSize - 1] = '\0';
    return why;
}

namespace {

constexpr COLOR HIGHLIGHT = 0xADD6FF;  // light, so that the inverted cursor shows on it
// High contrast: white on black, and the selection black on yellow, on
// which the inverted cursor is blue.
constexpr LONG CONTRAST_BACKGROUND = 0x000000;
constexpr LONG CONTRAST_TEXT = 0xFFFFFF;
constexpr COLOR CONTRAST_HIGHLIGHT = 0xFFFF00;

// Draws `count` columns of the line just formatted from `column` on, over
// the highlight.
void drawHighlighted(HPS hps, ULONG column, ULONG count)
{
    ViewState& vs = viewState;
    if (count == 0 || column + count > vs.lineBufferSize)
        return;
    POINTL at = {static_cast<LONG>(column) * vs.charWidth, vs.drawPos.y};
    GpiCharStringAt(hps, &at, static_cast<LONG>(count), vs.lineBuffer + column);
}

// The selected bytes of the line at `offset`, drawn again over the
// highlight.
void highlightSelection(HPS hps, std::uint64_t offset, const ByteRange& selection)
{
    ViewState& vs = viewState;
    SelectedColumns columns{};
    if (vs.lineBuffer == nullptr || !selectedColumns(offset, selection, columns))
        return;
    GpiSetBackMix(hps, BM_OVERPAINT);
    if (vs.highContrast)
        GpiSetColor(hps, CLR_BLACK);
    drawHighlighted(hps, columns.digitColumn, columns.digitCount);
    drawHighlighted(hps, columns.characterColumn, columns.characterCount);
    GpiSetColor(hps, CLR_DEFAULT);
    GpiSetBackMix(hps, BM_LEAVEALONE);
}

// A paint that met a byte it could not read posts the box, once: once per
// document for a file another program changed, and for a failed read once
// until a paint of the whole client has read everything again.
void noteReadFailure(HWND hwnd, ULONG failure, const RECTL& update)
{
    ViewState& vs = viewState;
    if (failure == READ_CHANGED && !vs.fileChangeTold) {
        vs.fileChangeTold = TRUE;
        vs.readFailing = TRUE;
        WinPostMsg(hwnd, UM_READFAILED, MPFROMLONG(READ_CHANGED), nullptr);
    } else if (failure == READ_FAILED && !vs.readFailing) {
        vs.readFailing = TRUE;
        WinPostMsg(hwnd, UM_READFAILED, MPFROMLONG(READ_FAILED), nullptr);
    } else if (failure == 0 && update.yBottom <= 0 && update.yTop >= vs.clientHeight) {
        vs.readFailing = FALSE;
    }
}

}  // namespace

BOOL selectedColumns(std::uint64_t lineOffset, const ByteRange& selection, SelectedColumns& columns)
{
    ViewState& vs = viewState;
    const std::uint64_t lineEnd = std::min<std::uint64_t>(lineOffset + vs.bytesPerLine, vs.docLength);
    const std::uint64_t first = std::max(lineOffset, selection.start);
    const std::uint64_t end = std::min(lineEnd, selection.end());
    if (first >= end)
        return FALSE;
    const LineFormat format{addressDigitsFor(lineOffset), vs.bytesPerLine};
    const auto i0 = static_cast<ULONG>(first - lineOffset);
    const auto i1 = static_cast<ULONG>(end - lineOffset - 1);
    const auto digitColumn = [&](ULONG i) { return format.groupStart(LineFormat::groupOf(i)) + LineFormat::offsetInGroup(i); };
    columns.digitColumn = digitColumn(i0);
    columns.digitCount = digitColumn(i1) + 2 - digitColumn(i0);
    columns.characterColumn = format.characterStart() + i0;
    columns.characterCount = i1 - i0 + 1;
    return TRUE;
}

void paintClient(HWND hwnd)
{
    ViewState& vs = viewState;
    // A failed query reads as a frame that is not minimized.
    SWP swp{};
    if (!WinQueryWindowPos(WinQueryWindow(hwnd, QW_PARENT), &swp))
        reportApiError(vs.hab, hwnd, "qwpos");
    if (swp.fl & SWP_MINIMIZE)
        return;

    RECTL update{};
    ULONG failure = 0;
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (vs.highContrast) {
        GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, CLR_BACKGROUND, 1, &CONTRAST_BACKGROUND);
        GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, CLR_NEUTRAL, 1, &CONTRAST_TEXT);
    }
    GpiErase(hps);
    ByteRange selection{};
    const BOOL highlight = selectedRange(selection);
    if (highlight) {
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        GpiSetBackColor(hps, vs.highContrast ? CONTRAST_HIGHLIGHT : HIGHLIGHT);
    }

    if (vs.charHeight > 0) {
        vs.drawPos.x = 0;
        vs.drawPos.y = vs.clientHeight - vs.charHeight;
        // Lines whose cell lies wholly above the update area are skipped.
        ULONG n = 0;
        while (vs.drawPos.y - vs.descender > update.yTop) {
            ++n;
            vs.drawPos.y -= vs.charHeight;
        }
        std::uint64_t offset = vs.topOffset + std::uint64_t{n} * vs.bytesPerLine;
        while (offset < vs.docLength && vs.drawPos.y >= 0 && vs.drawPos.y + vs.charHeight >= update.yBottom) {
            if (const ULONG why = formatLine(offset); why != 0 && failure == 0)
                failure = why;
            offset += vs.bytesPerLine;
            vs.drawPos.x = 0;
            if (vs.lineBuffer != nullptr)
                GpiCharStringAt(hps, &vs.drawPos, static_cast<LONG>(std::strlen(vs.lineBuffer)), vs.lineBuffer);
            if (highlight)
                highlightSelection(hps, offset - vs.bytesPerLine, selection);
            vs.drawPos.y -= vs.charHeight;
        }
    }
    WinEndPaint(hps);
    noteReadFailure(hwnd, failure, update);
}
