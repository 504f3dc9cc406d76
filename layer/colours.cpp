// Text colours of a presentation space: the colour of the glyphs, the
// background colour and whether text paints it (the background mix), and
// whether colours are indexes into the default table or RGB values.
#include "layer/layer.h"

#include <algorithm>
#include <array>

namespace pm::layer {

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t BLACK = 0x000000;

// The default table, CLR_BACKGROUND (0) to CLR_PALEGRAY (15).
constexpr ColourTable DEFAULT_TABLE = {
    WHITE,    0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, BLACK,
    0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xC0C0C0,
};

PresSpace* findColourPs(HPS hps)
{
    PresSpace* ps = entryOf(layerState().presSpaces, hps);
    if (!ps)
        setError(PMERR_INVALID_HPS, "no such presentation space");
    return ps;
}

// Whether a colour means anything in this presentation space's mode.
bool knownColour(const PresSpace& ps, COLOR color)
{
    if (color == CLR_DEFAULT || color == CLR_WHITE || color == CLR_BLACK)
        return true;
    if (ps.rgb)
        return color >= 0 && color <= 0xFFFFFF;
    return color >= 0 && color < static_cast<COLOR>(ps.table.size());
}

std::uint32_t rgbOf(const PresSpace& ps, COLOR color, std::uint32_t byDefault)
{
    switch (color) {
    case CLR_DEFAULT: return byDefault;
    case CLR_WHITE: return WHITE;
    case CLR_BLACK: return BLACK;
    default: return ps.rgb ? static_cast<std::uint32_t>(color) : ps.table[static_cast<std::size_t>(color)];
    }
}

BOOL setColour(HPS hps, COLOR color, COLOR PresSpace::*which)
{
    PresSpace* ps = findColourPs(hps);
    if (!ps)
        return FALSE;
    if (!knownColour(*ps, color)) {
        setError(PMERR_INVALID_COLOR, "no such colour in the presentation space's colour table");
        return FALSE;
    }
    ps->*which = color;
    return TRUE;
}

}  // namespace

ColourTable defaultColourTable() { return DEFAULT_TABLE; }

std::uint32_t textColourOf(const PresSpace& ps) { return rgbOf(ps, ps.color, ps.table[CLR_NEUTRAL]); }

std::uint32_t textBackgroundOf(const PresSpace& ps)
{
    return ps.backMix == BM_OVERPAINT ? rgbOf(ps, ps.backColor, ps.table[CLR_BACKGROUND]) : NO_BACKGROUND;
}

std::uint32_t eraseColourOf(const PresSpace& ps) { return ps.table[CLR_BACKGROUND]; }

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

BOOL GpiSetColor(HPS hps, COLOR color) { return setColour(hps, color, &PresSpace::color); }

BOOL GpiSetBackColor(HPS hps, COLOR color) { return setColour(hps, color, &PresSpace::backColor); }

BOOL GpiSetBackMix(HPS hps, LONG mix)
{
    PresSpace* ps = findColourPs(hps);
    if (!ps)
        return FALSE;
    if (mix != BM_DEFAULT && mix != BM_OVERPAINT && mix != BM_LEAVEALONE) {
        setError(PMERR_INVALID_PARAMETER, "the background mix is BM_OVERPAINT or BM_LEAVEALONE");
        return FALSE;
    }
    ps->backMix = mix == BM_DEFAULT ? BM_LEAVEALONE : mix;
    return TRUE;
}

// The switch to RGB values, and new colours for indexes: a presentation
// space lives for one paint, and the next starts with the default table
// again.
BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count, const LONG* table)
{
    PresSpace* ps = findColourPs(hps);
    if (!ps)
        return FALSE;
    if (options == 0 && format == LCOLF_CONSECRGB) {
        const bool fits = start >= 0 && count >= 0 && count <= static_cast<LONG>(ps->table.size()) - start;
        if (!fits || (count > 0 && !table) ||
            std::any_of(table, table + count, [](LONG rgb) { return rgb < 0 || rgb > 0xFFFFFF; })) {
            setError(PMERR_INVALID_PARAMETER, "the table's colours are RGB values for indexes 0 to 15");
            return FALSE;
        }
        std::copy(table, table + count, ps->table.begin() + start);
        return TRUE;
    }
    if (options != 0 || format != LCOLF_RGB || count != 0) {
        setError(PMERR_INVALID_PARAMETER, "only LCOLF_RGB without a table, or LCOLF_CONSECRGB, is known");
        return FALSE;
    }
    // Colours set as indexes keep the colour they stood for.
    if (!ps->rgb) {
        for (COLOR PresSpace::*which : {&PresSpace::color, &PresSpace::backColor})
            if (ps->*which >= 0)
                ps->*which = static_cast<COLOR>(ps->table[static_cast<std::size_t>(ps->*which)]);
    }
    ps->rgb = true;
    return TRUE;
}
