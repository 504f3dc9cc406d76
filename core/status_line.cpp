// The status line's fields, each named for a screen reader and filled with
// text in the client's code page:
//
//   Offset    the cursor's byte in hexadecimal and decimal
//   Byte      its value: hexadecimal, unsigned and signed decimal, character
//   Selection the first selected byte and how many are selected
//   Length    the document's length
//   Mode      INS or OVR
//   Modified  a mark while the document has changes not saved
//   Search    the find's word, from the first search on
//
// The cursor's byte is the one the selection would take from its cell
// (selection.h): a blank between two bytes stands before the second.
#include "core/status_line.h"

#include "core/document.h"
#include "core/selection.h"
#include "core/view_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

enum StatusField : USHORT {
    FIELD_OFFSET = 1,
    FIELD_BYTE,
    FIELD_SELECTION,
    FIELD_LENGTH,
    FIELD_MODE,
    FIELD_MODIFIED,
    FIELD_SEARCH,
};

struct FieldSpec {
    USHORT id;
    USHORT width;  // in average characters; 0 takes the room left
    PCSZ name;
};

constexpr FieldSpec FIELDS[] = {
    {FIELD_OFFSET, 24, "Offset"},     {FIELD_BYTE, 22, "Byte"},  {FIELD_SELECTION, 28, "Selection"},
    {FIELD_LENGTH, 18, "Length"},     {FIELD_MODE, 4, "Mode"},   {FIELD_MODIFIED, 0, "Modified"},
};
constexpr FieldSpec SEARCH_FIELD = {FIELD_SEARCH, 34, "Search"};

HWND statusLineOf(HWND hwnd)
{
    return WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_STATUSLINE);
}

void setField(HWND line, USHORT id, const std::string& text)
{
    WinSendMsg(line, SLM_SETFIELDTEXT, MPFROMSHORT(id), MPFROMP(text.c_str()));
}

std::string printed(const char* format, auto... values)
{
    char text[96];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The cursor's fields change with every move, so they are written with
// to_chars rather than a format: hexadecimal in upper case, at least
// `digits` wide, and decimal.
void appendHex(std::string& text, std::uint64_t value, int digits)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    const auto length = static_cast<int>(end - buffer);
    text.append(static_cast<std::size_t>(std::max(digits - length, 0)), '0');
    for (const char* c = buffer; c != end; ++c)
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

void appendDecimal(std::string& text, std::int64_t value)
{
    char buffer[24];
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Hexadecimal as wide as the offset column, so the two read alike.
std::string hexOffset(std::uint64_t offset)
{
    std::string text;
    appendHex(text, offset, static_cast<int>(viewState.addressDigits));
    return text;
}

enum class ByteRead { Read, PastTheEnd, Unreadable };

ByteRead readByte(std::uint64_t offset, BYTE& value)
{
    ViewState& vs = viewState;
    if (offset >= vs.docLength || vs.docBuffer == nullptr)
        return ByteRead::PastTheEnd;
    bool unreadable = false;
    readDocumentBytes(offset, &value, 1, &unreadable);
    return unreadable ? ByteRead::Unreadable : ByteRead::Read;
}

// The byte's character: with the dots option a control byte is a dot, as
// the character area shows it; without, a control byte has none here, since
// the status line's text would take it for a line end or a tab.
std::string shownCharacter(BYTE value)
{
    ViewState& vs = viewState;
    if (value >= 0x20 && value != 0x7F)
        return "  '" + std::string(1, static_cast<char>(value)) + "'";
    return vs.controlDots ? "  '.'" : "";
}

std::string byteText(std::uint64_t offset)
{
    BYTE value = 0;
    switch (readByte(offset, value)) {
    case ByteRead::PastTheEnd:
        return "Byte -- (end)";
    case ByteRead::Unreadable:
        return "Byte ?? (unreadable)";
    case ByteRead::Read:
        break;
    }
    const int signedValue = static_cast<signed char>(value);
    std::string text = "Byte ";
    appendHex(text, value, 2);
    text += "  ";
    appendDecimal(text, value);
    text += signedValue < 0 ? "  " : "  +";
    appendDecimal(text, signedValue);
    return text + shownCharacter(value);
}

std::string selectionText()
{
    ByteRange range{};
    if (!selectedRange(range))
        return "";
    return "Selected " + hexOffset(range.start) + printed(", %" PRIu64 " bytes", range.length);
}

}  // namespace

void setUpStatusLine(HWND frame)
{
    ViewState& vs = viewState;
    const HWND line = WinWindowFromID(frame, FID_STATUSLINE);
    if (line == NULLHANDLE)
        return;
    for (const FieldSpec& field : FIELDS)
        WinSendMsg(line, SLM_ADDFIELD, MPFROM2SHORT(field.id, field.width), MPFROMP(field.name));
    vs.frameControlsReady = TRUE;
}

void refreshStatusLine(HWND hwnd, bool cursorFields)
{
    ViewState& vs = viewState;
    if (!vs.frameControlsReady)
        return;
    const HWND line = statusLineOf(hwnd);
    std::uint64_t offset = 0;
    if (cursorFields && nearestByte(cursorCell(), offset)) {
        std::string text = "Offset " + hexOffset(offset) + " (";
        appendDecimal(text, static_cast<std::int64_t>(offset));
        setField(line, FIELD_OFFSET, text + ")");
        setField(line, FIELD_BYTE, byteText(offset));
    } else if (cursorFields) {
        setField(line, FIELD_OFFSET, "");
        setField(line, FIELD_BYTE, "");
    }
    // The other fields only when what they show has changed.
    ByteRange range{};
    if (!selectedRange(range))
        range = {0, 0};
    FrameControlsShown& shown = vs.shown;
    if (shown.statusKnown && shown.selectionStart == range.start && shown.selectionLength == range.length &&
        shown.length == vs.docLength && shown.insertMode == vs.insertMode && shown.modified == vs.modified)
        return;
    setField(line, FIELD_SELECTION, selectionText());
    setField(line, FIELD_LENGTH, printed("Length %" PRIu64, std::uint64_t{vs.docLength}));
    setField(line, FIELD_MODE, vs.insertMode ? "INS" : "OVR");
    setField(line, FIELD_MODIFIED, vs.modified ? "Modified" : "");
    shown.statusKnown = TRUE;
    shown.selectionStart = range.start;
    shown.selectionLength = range.length;
    shown.length = vs.docLength;
    shown.insertMode = vs.insertMode;
    shown.modified = vs.modified;
}

void setSearchField(HWND hwnd, PCSZ text)
{
    ViewState& vs = viewState;
    if (!vs.frameControlsReady)
        return;
    const HWND line = statusLineOf(hwnd);
    if (!vs.shown.searchFieldAdded) {
        WinSendMsg(line, SLM_ADDFIELD, MPFROM2SHORT(SEARCH_FIELD.id, SEARCH_FIELD.width), MPFROMP(SEARCH_FIELD.name));
        vs.shown.searchFieldAdded = TRUE;
    }
    setField(line, FIELD_SEARCH, text);
}
