// Painting: the text of a display line, and WM_PAINT.
//
// A line reads " OFFSET  HH HH ... | HH ...  characters": the offset, each
// byte as a blank and two digits with " |" between groups of eight, two
// blanks, then the bytes as characters. The text ends at the first byte past
// the end of the document, so a short last line keeps its separators but
// shows no characters beyond the document.
#include "core/render.h"

#include "core/hextext.h"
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

constexpr ULONG GROUP_SIZE = 8;
constexpr ULONG MAX_ADDRESS_DIGITS = 8;  // a 32-bit offset
constexpr ULONG MAX_BYTES_PER_LINE = 152;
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

// Bytes a line's text takes with its terminator, for an offset of `digits`
// hexadecimal digits: the line width without its spare column, plus the
// terminator.
constexpr ULONG lineTextSize(ULONG digits, ULONG bytesPerLine)
{
    const ULONG groups = std::max<ULONG>(bytesPerLine / GROUP_SIZE, 1);
    return 1 + digits + 1 + 3 * bytesPerLine + 2 * (groups - 1) + 2 + bytesPerLine + 1;
}

// Digits of `offset` as addressFormat prints it: zero-padded to
// addressDigits, wider when the offset needs more (as "%0NX" does).
ULONG addressDigitsFor(ULONG offset)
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

// The last `digits` of the eight hexadecimal digits of `offset`.
CHAR* writeAddress(CHAR* p, ULONG offset, ULONG digits)
{
    const HexTables& tables = hexTables;
    std::uint64_t text = 0;
#pragma GCC unroll 4
    for (ULONG k = 0; k < 4; ++k)
        text |= std::uint64_t{tables.pair[(offset >> (24 - 8 * k)) & 0xFF]} << (16 * k);
    store8(p, text >> (8 * (MAX_ADDRESS_DIGITS - digits)));
    return p + digits;
}

// A group of eight bytes, all in the document: one 8-byte store for each
// two bytes, overwriting the blank the store before left after its digits.
CHAR* writeFullGroup(CHAR* p, const BYTE* bytes)
{
    const HexTables& tables = hexTables;
#pragma GCC unroll 4
    for (ULONG j = 0; j < GROUP_SIZE; j += 2, p += 6)
        store8(p, tables.cellPair[0][bytes[j]] | tables.cellPair[1][bytes[j + 1]]);
    return p;
}

// Bytes from `first` to `end` of the line, those from `present` on past the
// end of the document.
CHAR* writePartialGroup(CHAR* p, const BYTE* bytes, ULONG first, ULONG end, ULONG present)
{
    const HexTables& tables = hexTables;
    constexpr std::uint32_t BLANKS = 0x20202020;
    for (ULONG i = first; i < end; ++i, p += 3)
        std::memcpy(p, i < present ? &tables.cell[bytes[i]] : &BLANKS, 4);
    return p;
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

// The text of a line into `out`, which has room for lineTextSize bytes plus
// STORE_SLACK.
void writeLine(CHAR* out, ULONG offset, ULONG digits)
{
    const ViewState& vs = viewState;
    const ULONG bytesPerLine = vs.bytesPerLine;
    const ULONG present = vs.docLength > offset ? std::min(vs.docLength - offset, bytesPerLine) : 0;
    const BYTE* bytes = present != 0 ? vs.docBuffer + offset : nullptr;

    CHAR* p = out;
    *p++ = ' ';
    p = writeAddress(p, offset, digits);
    *p++ = ' ';
    // Each group is followed by " |"; the two blanks before the characters
    // take the place of the last one.
    constexpr std::uint16_t SEPARATOR = ' ' | '|' << 8;
    ULONG group = 0;
    for (; group + GROUP_SIZE <= present; group += GROUP_SIZE, p += 2) {
        p = writeFullGroup(p, bytes + group);
        std::memcpy(p, &SEPARATOR, 2);
    }
    for (; group < bytesPerLine; group += GROUP_SIZE, p += 2) {
        p = writePartialGroup(p, bytes, group, std::min(group + GROUP_SIZE, bytesPerLine), present);
        std::memcpy(p, &SEPARATOR, 2);
    }
    if (bytesPerLine != 0)
        p -= 2;
    p[0] = ' ';
    p[1] = ' ';
    writeCharacters(p + 2, bytes, present);
}

}  // namespace

void formatLine(ULONG offset)
{
    ViewState& vs = viewState;
    const ULONG digits = addressDigitsFor(offset);
    const ULONG needed = lineTextSize(digits, vs.bytesPerLine) + STORE_SLACK;
    if (reserveLineBuffer(needed)) {
        writeLine(vs.lineBuffer, offset, digits);
        return;
    }
    // No memory for a whole line: the text is cut to the buffer there is.
    if (vs.lineBufferSize == 0)
        return;
    static CHAR line[lineTextSize(MAX_ADDRESS_DIGITS, MAX_BYTES_PER_LINE) + STORE_SLACK];
    assert(needed <= sizeof line && "bytesPerLine beyond the widest line");
    writeLine(line, offset, digits);
    std::memcpy(vs.lineBuffer, line, vs.lineBufferSize - 1);
    vs.lineBuffer[vs.lineBufferSize - 1] = '\0';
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
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    GpiErase(hps);

    if (vs.charHeight > 0) {
        vs.drawPos.x = 0;
        vs.drawPos.y = vs.clientHeight - vs.charHeight;
        // Lines whose cell lies wholly above the update area are skipped.
        ULONG n = 0;
        while (vs.drawPos.y - vs.descender > update.yTop) {
            ++n;
            vs.drawPos.y -= vs.charHeight;
        }
        // In 64 bits: a line that would start past 4 GiB is past the end of
        // any document, never a line from the start again.
        std::uint64_t offset = std::uint64_t{vs.topOffset} + std::uint64_t{n} * vs.bytesPerLine;
        while (offset < vs.docLength && vs.drawPos.y >= 0 && vs.drawPos.y + vs.charHeight >= update.yBottom) {
            formatLine(static_cast<ULONG>(offset));
            offset += vs.bytesPerLine;
            vs.drawPos.x = 0;
            if (vs.lineBuffer != nullptr)
                GpiCharStringAt(hps, &vs.drawPos, static_cast<LONG>(std::strlen(vs.lineBuffer)), vs.lineBuffer);
            vs.drawPos.y -= vs.charHeight;
        }
    }
    WinEndPaint(hps);
}
