// Go to Offset: a modal dialog that takes an offset, and the cursor put on
// that byte with the view scrolled to it.
//
// What cannot be gone to (no number, a number too large, a place before
// the start or past the end) is said in a box while the dialog stays open
// with the text, to be put right; nothing moves until OK takes an offset.
#include "find/actions.h"
#include "find/find_state.h"
#include "find/offset_text.h"

#include "core/selection.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <cinttypes>
#include <string>

namespace {

std::string offsetFieldText(HWND dialog)
{
    const HWND field = WinWindowFromID(dialog, IDC_OFFSET);
    const LONG length = queryEntryFieldUtf8Length(field);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const LONG copied = queryEntryFieldUtf8(field, static_cast<LONG>(text.size()), text.data());
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

bool decimalChosen(HWND dialog)
{
    return LONGFROMMR(WinSendDlgItemMsg(dialog, IDC_OFFSETDECIMAL, BM_QUERYCHECK, nullptr, nullptr)) != 0;
}

std::uint64_t cursorByte()
{
    std::uint64_t offset = 0;
    nearestByte(cursorCell(), offset);
    return offset;
}

// Says why the answer names no place to go.
void tellWhyNot(HWND dialog, const OffsetAnswer& answer)
{
    ViewState& vs = viewState;
    switch (answer.kind) {
    case OffsetAnswer::Kind::Empty:
    case OffsetAnswer::Kind::NotANumber:
        infoBox(dialog, "  Type an offset: hex digits as the offsets show them (1F0, or 0x1F0),\n"
                        "  decimal digits with a point after them (496.), or either\n"
                        "  after + or - to move that far from the cursor.");
        break;
    case OffsetAnswer::Kind::TooLarge:
        infoBox(dialog, "  That offset is larger than any file can be.");
        break;
    case OffsetAnswer::Kind::BeforeStart:
        infoBox(dialog, "  That goes back past the start of the document.");
        break;
    case OffsetAnswer::Kind::PastTheEnd:
        infoBox(dialog,
                "  Offset %" PRIX64 " (%" PRIu64 ") is past the end of the document,\n"
                "  which holds %" PRIu64 " bytes.",
                answer.offset, answer.offset, std::uint64_t{vs.docLength});
        break;
    case OffsetAnswer::Kind::Offset:
        break;
    }
}

MRESULT goToDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    FindState* state = viewState.find;
    switch (msg) {
    case WM_INITDLG: {
        const HWND field = WinWindowFromID(dialog, IDC_OFFSET);
        WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(64), nullptr);
        setEntryFieldUtf8(field, state->offsetText.c_str());
        WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
        WinSendDlgItemMsg(dialog, state->offsetDecimal ? IDC_OFFSETDECIMAL : IDC_OFFSETHEX, BM_SETCHECK,
                          MPFROMSHORT(1), nullptr);
        break;
    }
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            state->offsetText = offsetFieldText(dialog);
            state->offsetDecimal = decimalChosen(dialog);
            const OffsetAnswer answer =
                parseOffsetText(state->offsetText, state->offsetDecimal, cursorByte(), viewState.docLength);
            if (answer.kind != OffsetAnswer::Kind::Offset) {
                tellWhyNot(dialog, answer);
                return nullptr;
            }
            state->offsetTarget = answer.offset;
        }
        break;
    default:
        break;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

}  // namespace

void goToOffset(HWND client)
{
    ViewState& vs = viewState;
    FindState* state = findState();
    if (state == nullptr)
        return;
    const ULONG result = WinDlgBox(HWND_DESKTOP, client, goToDlgProc, NULLHANDLE, IDD_GOTO, nullptr);
    if (result == DID_ERROR) {
        reportApiError(vs.hab, client, "dlgbox");
        return;
    }
    if (result != DID_OK)
        return;
    endTypingRun();
    clearSelection(client);
    showByte(client, state->offsetTarget, cursorArea());
}
