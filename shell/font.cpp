// Font selection: the client draws in one fixed-pitch bitmap font.
//
// A font reaches the client as its PP_FONTNAMESIZE text ("10.System
// Monospaced"); the window system then sends WM_PRESPARAMCHANGED before
// WinSetPresParam returns, and checkNewFont accepts or refuses it there.
//
// Index:
//   1. limits, and the style suffixes of a font text
//   2. the client's font text and the font dialog's record
//   3. the dialog: one choice, and the choice forced while no font is left
//   4. accepting and refusing a font, and a stored font that is not there
//   5. the messages (UM_APPLYFONT, UM_QUERYFONT, WM_PRESPARAMCHANGED) and the
//      font dialog and logical font of the menu's Font command
#include "shell/font.h"

#include "core/view_state.h"
#include "shell/msgbox.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// --- 1. Limits and style suffixes -------------------------------------------

constexpr USHORT LOGICAL_FONT_CODEPAGE = 437;
constexpr LONG LOGICAL_FONT_LCID = 10;
constexpr SHORT OUTLINE_DEVICE_RES = 1000;
constexpr size_t PREVIOUS_FONT_MIN = 3;  // shorter texts do not name a font
constexpr ULONG FONTDLG_RECORD_SIZE = 168;
constexpr USHORT FATTRS_RECORD_SIZE = 56;
constexpr size_t APPLY_TEXT_SIZE = 200;
constexpr size_t DIALOG_CURRENT_SIZE = 100;
constexpr size_t DIALOG_TEXT_SIZE = 256;
constexpr USHORT FAMILY_BUFFER_SIZE = 256;

CHAR previewText[] = "01 23 AB F0 7D";

// Style suffixes of a font text, in the one order they are written.
struct Suffix {
    USHORT flag;
    const char* text;
};
constexpr Suffix SUFFIXES[] = {
    {FATTR_SEL_ITALIC, ".Italic"},       {FATTR_SEL_UNDERSCORE, ".Underscore"},
    {FATTR_SEL_STRIKEOUT, ".Strikeout"}, {FATTR_SEL_BOLD, ".Bold"},
    {FATTR_SEL_OUTLINE, ".Outline"},
};

// --- 2. The client's font text and the dialog's record ----------------------

// Underscore and strikeout are not in a font's metrics: they travel only in
// the font text, so they are read back from there.
USHORT textOnlyStyles(const char* fontText)
{
    USHORT styles = 0;
    if (std::strstr(fontText, "Underscore") != nullptr)
        styles |= FATTR_SEL_UNDERSCORE;
    if (std::strstr(fontText, "Strikeout") != nullptr)
        styles |= FATTR_SEL_STRIKEOUT;
    return styles;
}

void copyFaceName(CHAR (&target)[FACESIZE], const CHAR (&source)[FACESIZE])
{
    size_t length = strnlen(source, FACESIZE - 1);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

ULONG queryFontText(HWND window, CHAR* buffer, ULONG size)
{
    buffer[0] = '\0';
    return WinQueryPresParam(window, PP_FONTNAMESIZE, PP_FONTNAMESIZE, nullptr, size, buffer, 0);
}

BOOL setFontText(HWND window, const char* text)
{
    return WinSetPresParam(window, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(text) + 1),
                           const_cast<char*>(text));
}

void fillDialogRecord(FONTDLG& record, HWND window, const FONTMETRICS& metrics, CHAR* familyName)
{
    CHAR current[DIALOG_CURRENT_SIZE];
    queryFontText(window, current, sizeof current);

    std::memset(&record, 0, sizeof record);
    record.cbSize = FONTDLG_RECORD_SIZE;
    record.hpsScreen = WinGetPS(window);
    record.pszPreview = previewText;
    record.pszFamilyname = familyName;
    record.usFamilyBufLen = FAMILY_BUFFER_SIZE;
    record.fxPointSize = MAKEFIXED(static_cast<SHORT>(metrics.sNominalPointSize / 10), 0);
    // Only the fonts the client can draw in are offered: an outline font
    // of fixed pitch would be listed and then refused.
    record.fl = FNTS_CENTER | FNTS_INITFROMFATTRS | FNTS_FIXEDWIDTHONLY | FNTS_BITMAPONLY;
    record.clrFore = CLR_DEFAULT;
    record.clrBack = CLR_BACKGROUND;

    FATTRS& attrs = record.fAttrs;
    attrs.usRecordLength = FATTRS_RECORD_SIZE;
    attrs.fsSelection = static_cast<USHORT>(metrics.fsSelection | textOnlyStyles(current));
    attrs.lMatch = metrics.lMatch;
    copyFaceName(attrs.szFacename, metrics.szFacename);
    attrs.idRegistry = metrics.idRegistry;
    attrs.usCodePage = metrics.usCodePage;
    attrs.lMaxBaselineExt = metrics.lMaxBaselineExt;
    attrs.lAveCharWidth = metrics.lAveCharWidth;
    attrs.fsFontUse = FATTR_FONTUSE_NOMIX;
}

// The font text of a dialog choice: whole points, the face, then the styles.
void formatChoice(const FONTDLG& record, CHAR* text, size_t size)
{
    std::snprintf(text, size, "%d.%.*s", FIXEDINT(record.fxPointSize), FACESIZE, record.fAttrs.szFacename);
    for (const Suffix& suffix : SUFFIXES) {
        size_t used = std::strlen(text);
        if ((record.fAttrs.fsSelection & suffix.flag) && used + 1 < size)
            std::snprintf(text + used, size - used, "%s", suffix.text);
    }
}

// The client's font text, as long as fontNameSize can hold it and one
// character longer, so that a text too long to keep shows as such.
struct FontText {
    CHAR text[FONT_TEXT_SIZE + 1];
};

FontText clientFontText(HWND hwnd)
{
    FontText font;
    queryFontText(hwnd, font.text, sizeof font.text);
    return font;
}

bool fitsFontNameSize(const FontText& font)
{
    return std::strlen(font.text) < FONT_TEXT_SIZE;
}

// --- 3. The dialog ----------------------------------------------------------

bool isDefaultFont(const FontText& font)
{
    return std::strcmp(font.text, DEFAULT_FONT) == 0;
}

// No font was ever accepted, so there is none to go back to: the user is
// asked to choose one, and the choice is checked in a nested
// WM_PRESPARAMCHANGED. Cancel, or a dialog that cannot be shown, ends the
// choice with the default font rather than asking again, since a user who
// cannot or will not choose could otherwise never leave the program.
// When the default is the font just refused the client keeps it, as
// nothing better exists.
void forceFontChoice(HWND hwnd, const FontText& refused)
{
    ViewState& vs = viewState;
    if (!chooseFont(hwnd, &vs.fontMetrics) && !isDefaultFont(refused))
        setFontText(hwnd, DEFAULT_FONT);
}

// --- 4. Accepting and refusing a font ---------------------------------------

bool isUsableFont(const FONTMETRICS& metrics)
{
    return (metrics.fsType & FM_TYPE_FIXED) && metrics.sXDeviceRes != OUTLINE_DEVICE_RES;
}

// Whether the client was given the face its font text names. A face the
// window system does not have comes back as its default face, under that
// face's own name; names compare without regard to case, as the window
// system finds faces.
bool hasNamedFace(const FontText& font, const FONTMETRICS& metrics)
{
    const char* face = std::strchr(font.text, '.');
    if (face == nullptr)
        return false;
    ++face;
    size_t length = std::strlen(face);
    for (bool peeled = true; peeled;) {
        peeled = false;
        for (const Suffix& suffix : SUFFIXES) {
            const size_t suffixLength = std::strlen(suffix.text);
            if (length > suffixLength && std::memcmp(face + length - suffixLength, suffix.text, suffixLength) == 0) {
                length -= suffixLength;
                peeled = true;
            }
        }
    }
    return length == strnlen(metrics.szFacename, FACESIZE) && strncasecmp(face, metrics.szFacename, length) == 0;
}

// A font that is not there at all: a face this machine lacks (a settings
// file from another machine, a face uninstalled since), or a text too long
// to be kept. No choice in the dialog could bring it back.
bool isMissingFont(const FontText& font, const FONTMETRICS& metrics)
{
    return !fitsFontNameSize(font) || !hasNamedFace(font, metrics);
}

// A font put back after a refusal can be refused itself (the catalogue may
// no longer have it): the default font then takes its place as the previous
// font, and when the default is refused too there is no font to go back to.
// So no chain of refusals can put the same font back twice.
//
// Without a previous font (the font stored in the settings file, at start)
// a font that is not there at all gives way to the default font with one
// box that names it; one that is there but cannot be used makes the user
// choose.
void refuseFont(HWND hwnd, const FontText& refused)
{
    ViewState& vs = viewState;
    if (std::strcmp(refused.text, vs.fontNameSize) == 0)
        std::snprintf(vs.fontNameSize, sizeof vs.fontNameSize, "%s", isDefaultFont(refused) ? "" : DEFAULT_FONT);
    if (std::strlen(vs.fontNameSize) >= PREVIOUS_FONT_MIN) {
        infoBox(hwnd, "  sorry, cannot use that Font");
        WinPostMsg(hwnd, UM_APPLYFONT, nullptr, nullptr);
    } else if (!isDefaultFont(refused) && isMissingFont(refused, vs.fontMetrics)) {
        infoBox(hwnd, "  Font not available, taking %s:\n  %s", DEFAULT_FONT, refused.text);
        setFontText(hwnd, DEFAULT_FONT);
    } else {
        infoBox(hwnd, "  sorry, cannot use that Font");
        forceFontChoice(hwnd, refused);
    }
    WinPostMsg(hwnd, UM_MAKECURSOR, MPFROMLONG(static_cast<ULONG>(vs.cursorX)),
               MPFROMLONG(static_cast<ULONG>(vs.cursorY)));
}

void acceptFont(HWND hwnd, const FontText& accepted)
{
    ViewState& vs = viewState;
    std::memcpy(vs.fontNameSize, accepted.text, sizeof vs.fontNameSize);
    HPS hps = WinGetPS(hwnd);
    if (!setLogicalFont(hwnd, hps, LOGICAL_FONT_CODEPAGE, &vs.fontMetrics, LOGICAL_FONT_LCID))
        infoBox(hwnd, "cannot set cp %d", LOGICAL_FONT_CODEPAGE);
    WinReleasePS(hps);
}

}  // namespace

// --- 5. The messages, the dialog and the logical font -----------------------

void applyFont(HWND hwnd)
{
    ViewState& vs = viewState;
    CHAR text[APPLY_TEXT_SIZE];
    if (vs.fontNameSize[0] != '\0')
        std::snprintf(text, sizeof text, "%.*s", FONT_TEXT_SIZE - 1, vs.fontNameSize);
    else if (!readFontName(vs.iniPath, vs.hab, text, sizeof text))
        std::snprintf(text, sizeof text, "%s", DEFAULT_FONT);

    // A stored text that is no font text at all is never delivered to the
    // client; read it as a damaged entry and use the default font, so the
    // client does not start without any cell size.
    if (!setFontText(hwnd, text) && vs.fontNameSize[0] == '\0')
        setFontText(hwnd, DEFAULT_FONT);
}

void queryFont(HWND hwnd)
{
    ViewState& vs = viewState;
    HPS hps = WinGetPS(hwnd);
    GpiQueryFontMetrics(hps, sizeof vs.fontMetrics, &vs.fontMetrics);
    WinReleasePS(hps);
    vs.charWidth = static_cast<SHORT>(vs.fontMetrics.lMaxCharInc);
    vs.charHeight = static_cast<SHORT>(vs.fontMetrics.lMaxBaselineExt);
    vs.descender = static_cast<SHORT>(vs.fontMetrics.lMaxDescender);
}

void checkNewFont(HWND hwnd)
{
    ViewState& vs = viewState;
    WinSendMsg(hwnd, UM_QUERYFONT, nullptr, nullptr);
    // A text too long for fontNameSize would have to be cut into another
    // font's text: such a font is refused like one that cannot be used.
    const FontText font = clientFontText(hwnd);
    if (isUsableFont(vs.fontMetrics) && fitsFontNameSize(font))
        acceptFont(hwnd, font);
    else
        refuseFont(hwnd, font);
    WinPostMsg(hwnd, UM_RELAYOUT, nullptr, nullptr);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

BOOL chooseFont(HWND window, FONTMETRICS* metrics)
{
    ViewState& vs = viewState;
    CHAR familyName[FAMILY_BUFFER_SIZE] = "";
    FONTDLG record;
    fillDialogRecord(record, window, *metrics, familyName);

    if (WinFontDlg(HWND_DESKTOP, window, &record) == NULLHANDLE)
        reportApiError(vs.hab, window, "winfontdlg");
    WinReleasePS(record.hpsScreen);
    if (record.lReturn != DID_OK)
        return FALSE;

    CHAR text[DIALOG_TEXT_SIZE];
    formatChoice(record, text, sizeof text);
    return setFontText(window, text);
}

BOOL setLogicalFont(HWND window, HPS hps, USHORT codePage, FONTMETRICS* metrics, LONG lcid)
{
    CHAR fontText[FONT_TEXT_SIZE];
    queryFontText(window, fontText, sizeof fontText);

    FATTRS attrs;
    std::memset(&attrs, 0, sizeof attrs);
    attrs.usRecordLength = FATTRS_RECORD_SIZE;
    attrs.fsSelection = static_cast<USHORT>(metrics->fsSelection | textOnlyStyles(fontText));
    copyFaceName(attrs.szFacename, metrics->szFacename);
    attrs.idRegistry = metrics->idRegistry;
    attrs.usCodePage = codePage;
    attrs.lMaxBaselineExt = metrics->lMaxBaselineExt;
    attrs.lAveCharWidth = metrics->lAveCharWidth;

    GpiDeleteSetId(hps, lcid);  // the identifier may well be free
    if (GpiCreateLogFont(hps, nullptr, lcid, &attrs) == GPI_ERROR)
        return FALSE;
    return GpiSetCharSet(hps, lcid) ? TRUE : FALSE;
}
