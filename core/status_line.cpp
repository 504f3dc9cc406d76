// The status line's fields, each named for a screen reader and filled with
// text in the client's code page:
//
//   Offset    the cursor's byte in hexadecimal and decimal
//   Byte      its value: hexadecimal, unsigned and signed decimal, character
//   Selection the first selected byte and how many are selected
//   Length    the document's length
//   Mode      INS or OVR
//   Modified  a mark while the document has changes not saved
//
// The cursor's byte is the one the selection would take from its cell
// (selection.h): a blank between two bytes stands before the second.
#include "core/status_line.h"

#include "core/document.h"
#include "core/selection.h"
#include "core/view_state.h"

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

// Hexadecimal as wide as the offset column, so the two read alike.
std::string hexOffset(std::uint64_t offset)
{
    ViewState& vs = viewState;
    return printed("%0*" PRIX64, static_cast<int>(vs.addressDigits), offset);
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

// The byte as the character area shows it: a zero as a blank, and with the
// dots option the control bytes as dots.
char shownCharacter(BYTE value)
{
    ViewState& vs = viewState;
    if (vs.controlDots && (value < 0x20 || value == 0x7F))
        return '.';
    return value == 0 ? ' ' : static_cast<char>(value);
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
    return printed("Byte %02X  %u  %+d  '%c'", value, value, static_cast<int>(static_cast<signed char>(value)),
                   shownCharacter(value));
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
        setField(line, FIELD_OFFSET, "Offset " + hexOffset(offset) + printed(" (%" PRIu64 ")", offset));
        setField(line, FIELD_BYTE, byteText(offset));
    } else if (cursorFields) {
        setField(line, FIELD_OFFSET, "");
        setField(line, FIELD_BYTE, "");
    }
    setField(line, FIELD_SELECTION, selectionText());
    setField(line, FIELD_LENGTH, printed("Length %" PRIu64, std::uint64_t{vs.docLength}));
    setField(line, FIELD_MODE, vs.insertMode ? "INS" : "OVR");
    setField(line, FIELD_MODIFIED, vs.modified ? "Modified" : "");
}
