// Presentation spaces, the client surfaces, invalid areas, erasing, text
// output, scrolling, the text shadow and the fonts of a presentation space.
//
// Each client owns a Surface in which the layer draws; the device only
// presents it. Client coordinates have their origin at the lower-left
// corner, surface rows run top-down: surfaceRow() is the one place that
// converts between them. Beside the pixels every client keeps a text shadow,
// the byte drawn in each text cell, so that what a person would read can be
// asked for without recognising glyphs.
//
// Index:
//   1. coordinates: client rows, surface rows, rectangles
//   2. filling the surface and dropping shadow cells
//   3. presentation spaces and their fonts
//   4. the text shadow, and scrolling pixels and shadow
//   5. what the other areas of the layer ask of painting
//   6. presentation spaces, painting and invalid areas
//   7. scrolling
//   8. erasing and text
//   9. font metrics and logical fonts
#include "layer/layer.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pm::layer {

namespace {

constexpr LONG RGN_NULL = 1;
constexpr LONG RGN_RECT = 2;
constexpr LONG GPI_OK = 1;

// ---------------------------------------------------------------------------
// 1. Coordinates: client rows, surface rows, rectangles
// ---------------------------------------------------------------------------

// The surface row holding client pixel row y.
int surfaceRow(const Surface& surface, LONG y) { return surface.height - 1 - static_cast<int>(y); }

// A client rectangle as surface rows and columns (yBottom = first row,
// yTop = the row past the last), clipped to the surface.
RECTL toSurface(const Surface& surface, const RECTL& r)
{
    const RECTL flipped{r.xLeft, surface.height - r.yTop, r.xRight, surface.height - r.yBottom};
    return intersect(flipped, {0, 0, surface.width, surface.height});
}

RECTL wholeClient(const Window& client) { return {0, 0, client.clientCx, client.clientCy}; }

RECTL cellRect(LONG x, const ShadowCell& cell) { return {x, cell.bottom, x + cell.cx, cell.bottom + cell.height}; }

// ---------------------------------------------------------------------------
// 2. Filling the surface
// ---------------------------------------------------------------------------

// Fills of more pixels than the cache keeps are written with streaming
// stores, which do not read each line of the surface before writing it: on
// a large client that halves the cost of an erase. Smaller fills stay in
// the cache for the text drawn next. The bound is half a common last-level
// cache; what the system reports is no guide, since virtual machines report
// the whole host's.
constexpr std::size_t STREAMING_FILL_BYTES = std::size_t{8} << 20;

void streamRow(std::uint32_t* row, std::size_t count, std::uint32_t color)
{
#if defined(__SSE2__)
    std::size_t i = 0;
    for (; i < count && reinterpret_cast<std::uintptr_t>(row + i) % sizeof(__m128i) != 0; ++i)
        row[i] = color;
    const __m128i four = _mm_set1_epi32(static_cast<int>(color));
    for (; i + 4 <= count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(row + i), four);
    std::fill_n(row + i, count - i, color);
#else
    std::fill_n(row, count, color);
#endif
}

// Otherwise one row is filled pixel by pixel and copied to the others,
// which memcpy does many pixels per store.
void fill(Surface& surface, const RECTL& clientRect, std::uint32_t color)
{
    const RECTL s = toSurface(surface, clientRect);
    if (isEmpty(s))
        return;
    const auto width = static_cast<std::size_t>(surface.width);
    const auto span = static_cast<std::size_t>(s.xRight - s.xLeft);
    const auto rows = static_cast<std::size_t>(s.yTop - s.yBottom);
    std::uint32_t* first = surface.pixels.data() + static_cast<std::size_t>(s.yBottom) * width + s.xLeft;
    if (rows * span * sizeof *first > STREAMING_FILL_BYTES) {
        for (std::size_t row = 0; row < rows; ++row)
            streamRow(first + row * width, span, color);
#if defined(__SSE2__)
        _mm_sfence();
#endif
        return;
    }
    std::fill_n(first, span, color);
    for (std::size_t row = 1; row < rows; ++row)
        std::memcpy(first + row * width, first, span * sizeof *first);
}

// Removes the cells that pass `gone`, and rows left empty.
template <typename Pred>
void dropCells(Window& client, Pred gone)
{
    for (auto row = client.shadow.begin(); row != client.shadow.end();) {
        std::erase_if(row->second, [&](const auto& entry) { return gone(entry.first, entry.second); });
        row = row->second.empty() ? client.shadow.erase(row) : std::next(row);
    }
}

// ---------------------------------------------------------------------------
// 3. Presentation spaces and their fonts
// ---------------------------------------------------------------------------

PresSpace* findPs(HPS hps)
{
    PresSpace* ps = entryOf(layerState().presSpaces, hps);
    if (!ps)
        setError(PMERR_INVALID_HPS, "no such presentation space");
    return ps;
}

const Font& clientFont(const Window* client)
{
    return client && client->font ? *client->font : defaultFont();
}

LogicalFont currentFont(const PresSpace& ps)
{
    if (ps.lcid != 0)
        return ps.logicalFonts.at(ps.lcid);
    const Window* client = findWindow(ps.client);
    return {&clientFont(client), client ? client->fontSelection : USHORT{0}};
}

HPS newPs(HWND hwnd, const RECTL& clip)
{
    LayerState& st = layerState();
    const Window* w = findWindow(hwnd);
    PresSpace ps;
    ps.client = w && !w->isFrame ? hwnd : NULLHANDLE;
    ps.clip = clip;
    const HPS hps = st.nextPs++;
    st.presSpaces[hps] = ps;
    return hps;
}

void markDrawn(PresSpace& ps, const RECTL& rect)
{
    if (isEmpty(rect))
        return;
    ps.dirty = ps.dirty ? unite(*ps.dirty, rect) : rect;
}

BOOL endPs(HPS hps)
{
    PresSpace* ps = findPs(hps);
    if (!ps)
        return FALSE;
    if (Window* client = findWindow(ps->client); client && ps->dirty)
        presentRect(*client, *ps->dirty);
    layerState().presSpaces.erase(hps);
    return TRUE;
}

// ---------------------------------------------------------------------------
// 4. The text shadow, and scrolling pixels and shadow
// ---------------------------------------------------------------------------

// The cells of `count` bytes drawn from x, each `cell.cx` wide, that meet
// `area`: they take their place in the row, replacing whatever cells they
// overlap. The cells that meet the area are one unbroken run, so the row
// changes in one place.
void putCells(ShadowRow& row, LONG x, const char* bytes, LONG count, const ShadowCell& cell, const RECTL& area)
{
    const LONG cx = cell.cx;
    if (cx <= 0 || std::max(cell.bottom, area.yBottom) >= std::min(cell.bottom + cell.height, area.yTop))
        return;
    // Cell i spans x + i * cx to x + (i + 1) * cx and meets the area when it
    // starts left of its right edge and ends right of its left edge.
    const auto cellsBefore = [&](LONG edge) { return edge <= x ? 0 : std::min(count, (edge - x + cx - 1) / cx); };
    const LONG first = cellsBefore(area.xLeft - cx + 1);
    const LONG last = cellsBefore(area.xRight);
    if (first >= last)
        return;
    const LONG left = x + first * cx;
    const LONG right = x + last * cx;

    auto from = std::lower_bound(row.begin(), row.end(), left, [](const auto& e, LONG v) { return e.first < v; });
    // Only the cell before the run can reach into it from the left.
    if (from != row.begin() && std::prev(from)->first + std::prev(from)->second.cx > left)
        --from;
    auto to = from;
    while (to != row.end() && to->first < right)
        ++to;
    // Text that leaves the background alone keeps the background of the
    // cells it draws over.
    std::vector<std::pair<LONG, std::uint32_t>> keptBackgrounds;
    if (cell.back == NO_BACKGROUND) {
        for (auto old = from; old != to; ++old)
            if (old->second.back != NO_BACKGROUND)
                keptBackgrounds.emplace_back(old->first, old->second.back);
    }
    const auto added = static_cast<std::ptrdiff_t>(last - first);
    const std::ptrdiff_t at = from - row.begin();
    if (to - from > added)
        row.erase(from + added, to);
    else
        row.insert(to, static_cast<std::size_t>(added - (to - from)), {});
    // Both runs go left to right, so one pass pairs them.
    auto kept = keptBackgrounds.begin();
    for (LONG i = first; i < last; ++i) {
        auto& [cellX, placed] = row[static_cast<std::size_t>(at + i - first)];
        cellX = x + i * cx;
        placed = cell;
        placed.byte = bytes[i];
        while (kept != keptBackgrounds.end() && kept->first < cellX)
            ++kept;
        if (kept != keptBackgrounds.end() && kept->first == cellX)
            placed.back = kept->second;
    }
}

void moveShadow(Window& client, LONG dy)
{
    std::map<LONG, ShadowRow> moved;
    for (auto& [baseline, row] : client.shadow) {
        for (auto& [x, cell] : row)
            cell.bottom += dy;
        moved.emplace(baseline + dy, std::move(row));
    }
    client.shadow = std::move(moved);
    const RECTL all = wholeClient(client);
    dropCells(client, [&](LONG x, const ShadowCell& cell) { return !meets(cellRect(x, cell), all); });
}

void movePixels(Surface& surface, LONG dy, std::uint32_t background)
{
    const int rows = surface.height;
    const int shift = static_cast<int>(std::clamp<LONG>(dy, -rows, rows));
    const auto width = static_cast<std::ptrdiff_t>(surface.width);
    auto base = surface.pixels.begin();
    if (shift > 0) {
        // Upward: surface row r takes row r + shift.
        std::copy(base + shift * width, surface.pixels.end(), base);
        std::fill(base + (rows - shift) * width, surface.pixels.end(), background);
    } else if (shift < 0) {
        std::copy_backward(base, base + (rows + shift) * width, surface.pixels.end());
        std::fill(base, base - shift * width, background);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. What the other areas of the layer ask of painting
// ---------------------------------------------------------------------------

const Font& defaultFont()
{
    static const Font& font = resolveFont({10, "System Monospaced", 0});
    return font;
}

bool resizeSurface(Window& client, LONG cx, LONG cy)
{
    Surface& old = client.surface;
    Surface next;
    next.width = static_cast<int>(cx);
    next.height = static_cast<int>(cy);
    const auto width = static_cast<std::size_t>(next.width);
    try {
        next.pixels.assign(width * static_cast<std::size_t>(next.height), client.background);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Pixels stay where they are in client coordinates: the bottom rows of
    // the old surface become the bottom rows of the new one.
    const int rows = std::min(old.height, next.height);
    const auto cols = static_cast<std::size_t>(std::min(old.width, next.width));
    const auto oldWidth = static_cast<std::size_t>(old.width);
    for (int r = 0; r < rows; ++r) {
        auto from = old.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(old.height - 1 - r) * oldWidth);
        std::copy(from, from + static_cast<std::ptrdiff_t>(cols),
                  next.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(next.height - 1 - r) * width));
    }
    client.surface = std::move(next);
    client.clientCx = cx;
    client.clientCy = cy;
    const RECTL all = wholeClient(client);
    dropCells(client, [&](LONG x, const ShadowCell& cell) { return !meets(cellRect(x, cell), all); });
    noteTextChanged(client);
    if (client.invalid) {
        const RECTL kept = intersect(*client.invalid, all);
        client.invalid = isEmpty(kept) ? std::nullopt : std::optional<RECTL>(kept);
    }
    return true;
}

void invalidate(Window& client, const RECTL& rect)
{
    const RECTL r = intersect(rect, wholeClient(client));
    if (isEmpty(r))
        return;
    client.invalid = client.invalid ? unite(*client.invalid, r) : r;
}

void dropPresSpacesOf(HWND hwnd)
{
    std::erase_if(layerState().presSpaces, [&](const auto& entry) { return entry.second.client == hwnd; });
}

void presentRect(Window& client, const RECTL& rect)
{
    const RECTL r = intersect(rect, wholeClient(client));
    if (!isEmpty(r))
        device().presentClient(client.frame, client.surface, r);
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

// ---------------------------------------------------------------------------
// 6. Presentation spaces, painting and invalid areas
// ---------------------------------------------------------------------------

HPS WinGetPS(HWND hwnd)
{
    const Window* w = findWindow(hwnd);
    if (!w && hwnd != HWND_DESKTOP) {
        setError(PMERR_INVALID_HWND, "no such window");
        return NULLHANDLE;
    }
    return newPs(hwnd, w ? wholeClient(*w) : RECTL{});
}

BOOL WinReleasePS(HPS hps) { return endPs(hps); }

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect)
{
    (void)hps;
    Window* client = findClient(hwnd);
    if (!client)
        return NULLHANDLE;
    const RECTL area = client->invalid.value_or(RECTL{0, 0, 0, 0});
    client->invalid.reset();
    if (updateRect)
        *updateRect = area;
    return newPs(client->hwnd, area);
}

BOOL WinEndPaint(HPS hps) { return endPs(hps); }

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren)
{
    (void)includeChildren;
    Window* client = findClient(hwnd);
    if (!client)
        return FALSE;
    invalidate(*client, rect ? *rect : wholeClient(*client));
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    Window* client = findClient(hwnd);
    if (!client)
        return FALSE;
    if (client->invalid)
        WinSendMsg(client->hwnd, WM_PAINT, nullptr, nullptr);
    return TRUE;
}

// ---------------------------------------------------------------------------
// 7. Scrolling
// ---------------------------------------------------------------------------

// Only the whole client scrolls, and only vertically: that is all the
// program asks for.
LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL* scroll, const RECTL* clip, LHANDLE updateRegion,
                     RECTL* updateRect, ULONG flags)
{
    (void)updateRegion;
    Window* client = findClient(hwnd);
    if (!client)
        return 0;
    if (dx != 0 || scroll || clip) {
        setError(PMERR_INVALID_PARAMETER, "only the whole client scrolls, and only vertically");
        return 0;
    }
    const RECTL all = wholeClient(*client);
    movePixels(client->surface, dy, client->background);
    moveShadow(*client, dy);
    noteTextScrolled(*client, dy);
    if (client->invalid) {
        RECTL moved = *client->invalid;
        moved.yBottom += dy;
        moved.yTop += dy;
        moved = intersect(moved, all);
        client->invalid = isEmpty(moved) ? std::nullopt : std::optional<RECTL>(moved);
    }
    RECTL band = dy > 0 ? RECTL{0, 0, all.xRight, std::min(dy, all.yTop)}
                        : RECTL{0, std::max<LONG>(all.yTop + dy, 0), all.xRight, all.yTop};
    if (dy == 0 || isEmpty(all))
        band = {0, 0, 0, 0};
    if (flags & SW_INVALIDATERGN)
        invalidate(*client, band);
    if (updateRect)
        *updateRect = band;
    presentRect(*client, all);
    return isEmpty(band) ? RGN_NULL : RGN_RECT;
}

// ---------------------------------------------------------------------------
// 8. Erasing and text
// ---------------------------------------------------------------------------

BOOL GpiErase(HPS hps)
{
    PresSpace* ps = findPs(hps);
    if (!ps)
        return FALSE;
    Window* client = findWindow(ps->client);
    if (!client)
        return TRUE;
    const RECTL area = intersect(ps->clip, wholeClient(*client));
    if (isEmpty(area))
        return TRUE;
    client->background = eraseColourOf(*ps);
    fill(client->surface, area, client->background);
    dropCells(*client, [&](LONG x, const ShadowCell& cell) { return meets(cellRect(x, cell), area); });
    noteTextChanged(*client);
    markDrawn(*ps, area);
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text)
{
    PresSpace* ps = findPs(hps);
    if (!ps)
        return GPI_ERROR;
    if (!start || count < 0 || (count > 0 && !text)) {
        setError(PMERR_INVALID_PARAMETER, "no text to draw");
        return GPI_ERROR;
    }
    if (const inspect::TextTrace& trace = layerState().textTrace)
        trace(ps->client, *start, std::string_view(text, static_cast<std::size_t>(count)));
    Window* client = findWindow(ps->client);
    if (!client || count == 0)
        return GPI_OK;
    const LogicalFont font = currentFont(*ps);
    const FONTMETRICS& m = font.font->metrics();
    const RECTL area = intersect(ps->clip, wholeClient(*client));
    if (isEmpty(area))
        return GPI_OK;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const LONG cx = m.lMaxCharInc;
    const LONG bottom = start->y - m.lMaxDescender;
    const RECTL cells = intersect(area, {start->x, bottom, start->x + count * cx, bottom + m.lMaxBaselineExt});
    const std::uint32_t fore = textColourOf(*ps);
    const std::uint32_t back = textBackgroundOf(*ps);
    if (back != NO_BACKGROUND)
        fill(client->surface, cells, back);
    font.font->drawText(client->surface, static_cast<int>(start->x), surfaceRow(client->surface, start->y), bytes,
                        static_cast<int>(count), fore, toSurface(client->surface, area), font.selection);

    ShadowRow& row = client->shadow[start->y];
    putCells(row, start->x, text, count, {' ', cx, bottom, m.lMaxBaselineExt, fore, back}, area);
    if (row.empty())
        client->shadow.erase(start->y);
    noteTextChanged(*client);
    markDrawn(*ps, cells);
    return GPI_OK;
}

// ---------------------------------------------------------------------------
// 9. Font metrics and logical fonts
// ---------------------------------------------------------------------------

BOOL GpiQueryFontMetrics(HPS hps, LONG bytes, FONTMETRICS* metrics)
{
    PresSpace* ps = findPs(hps);
    if (!ps)
        return FALSE;
    if (!metrics || bytes < 0) {
        setError(PMERR_INVALID_PARAMETER, "no record for the font metrics");
        return FALSE;
    }
    const FONTMETRICS& m = currentFont(*ps).font->metrics();
    std::memcpy(metrics, &m, std::min<std::size_t>(static_cast<std::size_t>(bytes), sizeof m));
    return TRUE;
}

LONG GpiCreateLogFont(HPS hps, const void* name, LONG lcid, const FATTRS* attrs)
{
    (void)name;
    PresSpace* ps = findPs(hps);
    if (!ps)
        return GPI_ERROR;
    if (!attrs || lcid < 1 || lcid > 254) {
        setError(PMERR_INVALID_PARAMETER, "a logical font needs attributes and an id from 1 to 254");
        return GPI_ERROR;
    }
    if (attrs->usCodePage != 437 && attrs->usCodePage != 850) {
        setError(PMERR_INVALID_PARAMETER, "fonts exist only for code pages 437 and 850");
        return GPI_ERROR;
    }
    const Font* font = resolveFontAttrs(*attrs);
    if (!font) {
        setError(PMERR_FONT_NOT_FOUND, "no font of that face");
        return GPI_ERROR;
    }
    ps->logicalFonts[lcid] = {font, attrs->fsSelection};
    return FONT_MATCH;
}

BOOL GpiSetCharSet(HPS hps, LONG lcid)
{
    PresSpace* ps = findPs(hps);
    if (!ps)
        return FALSE;
    if (lcid != 0 && !ps->logicalFonts.contains(lcid)) {
        setError(PMERR_INVALID_PARAMETER, "no logical font with that id");
        return FALSE;
    }
    ps->lcid = lcid;
    return TRUE;
}

BOOL GpiDeleteSetId(HPS hps, LONG lcid)
{
    PresSpace* ps = findPs(hps);
    if (!ps)
        return FALSE;
    if (ps->logicalFonts.erase(lcid) == 0) {
        setError(PMERR_INVALID_PARAMETER, "no logical font with that id");
        return FALSE;
    }
    if (ps->lcid == lcid)
        ps->lcid = 0;
    return TRUE;
}
