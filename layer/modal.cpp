// Message boxes and the standard dialogs.
//
// The device shows a box without blocking; the layer then runs a nested
// loop of the same kind as WinGetMsg (posted messages, device input, paints)
// until the device reports the answer. Messages already posted to the
// program are therefore handled while the box is open.
#include "layer/layer.h"

#include <algorithm>
#include <cstring>

namespace pm::layer {

namespace {

std::string textOf(PCSZ text) { return text ? std::string(text) : std::string(); }

HWND dialogFailed()
{
    setError(PMERR_DIALOG_FAILED, "the dialog could not be shown");
    return NULLHANDLE;
}

void copyInto(char* buffer, std::size_t size, const std::string& text)
{
    if (buffer && size > 0)
        copyText(text, static_cast<LONG>(std::min<std::size_t>(size, 0x7FFFFFFF)), buffer);
}

}  // namespace

std::optional<InputEvent> runModal(Modal& modal, const std::function<void()>& begin)
{
    layerState().modals.push_back(&modal);
    begin();
    bool quit = false;
    while (!modal.answer) {
        QMSG q{};
        if (fetchMessage(q, true, true) == Fetch::Nothing)
            break;
        // The end of the program waits until the box is gone.
        if (q.msg == WM_QUIT) {
            quit = true;
            continue;
        }
        WinDispatchMsg(THE_HAB, &q);
    }
    std::erase(layerState().modals, &modal);
    if (quit)
        layerState().posted.push_back(QMSG{NULLHANDLE, WM_QUIT, nullptr, nullptr, 0, {0, 0}});
    return modal.answer;
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style)
{
    (void)id;
    MessageBoxRequest request{parent, owner, textOf(title), textOf(text), style};
    Modal modal{ModalKind::Box, std::nullopt};
    const std::optional<InputEvent> answer = runModal(modal, [&] { device().beginMessageBox(request); });
    if (!answer || answer->id == 0) {
        setError(PMERR_DIALOG_FAILED, "the message box got no answer");
        return MBID_ERROR;
    }
    return answer->id;
}

HWND WinFontDlg(HWND parent, HWND owner, FONTDLG* dialog)
{
    (void)parent;
    if (!dialog) {
        setError(PMERR_INVALID_PARAMETER, "no font dialog record");
        return NULLHANDLE;
    }
    FontDialogRequest request;
    request.owner = owner;
    request.fixedWidthOnly = (dialog->fl & FNTS_FIXEDWIDTHONLY) != 0;
    request.bitmapOnly = (dialog->fl & FNTS_BITMAPONLY) != 0;
    request.previewText = textOf(dialog->pszPreview);
    request.initial.faceName = std::string(dialog->fAttrs.szFacename, strnlen(dialog->fAttrs.szFacename, FACESIZE));
    request.initial.pointSize = FIXEDINT(dialog->fxPointSize);
    request.initial.selection = dialog->fAttrs.fsSelection;
    Modal modal{ModalKind::FontDialog, std::nullopt};
    const std::optional<InputEvent> answer = runModal(modal, [&] { device().beginFontDialog(request); });
    if (!answer || answer->id == 0)
        return dialogFailed();
    if (answer->id == static_cast<ULONG>(DID_OK)) {
        const FontChoice& font = answer->font;
        dialog->lReturn = DID_OK;
        dialog->fxPointSize = MAKEFIXED(static_cast<SHORT>(font.pointSize), font.pointFraction);
        copyInto(dialog->fAttrs.szFacename, FACESIZE, font.faceName);
        dialog->fAttrs.fsSelection = font.selection;
        const FONTMETRICS& m = resolveFont({font.pointSize, font.faceName, font.selection}).metrics();
        copyInto(dialog->pszFamilyname, dialog->usFamilyBufLen,
                 std::string(m.szFamilyname, strnlen(m.szFamilyname, FACESIZE)));
    } else {
        dialog->lReturn = DID_CANCEL;
    }
    return layerState().nextDialog++;
}

HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog)
{
    (void)parent;
    if (!dialog) {
        setError(PMERR_INVALID_PARAMETER, "no file dialog record");
        return NULLHANDLE;
    }
    FileDialogRequest request;
    request.owner = owner;
    request.saveAs = (dialog->fl & FDS_SAVEAS_DIALOG) != 0;
    request.initialFile = std::string(dialog->szFullFile, strnlen(dialog->szFullFile, CCHMAXPATH));
    request.maxPathBytes = CCHMAXPATH - 1;
    // A failed dialog must not leave the DID_OK of the previous one, which
    // the program would take for a new choice.
    dialog->lReturn = 0;
    Modal modal{ModalKind::FileDialog, std::nullopt};
    const std::optional<InputEvent> answer = runModal(modal, [&] { device().beginFileDialog(request); });
    if (!answer || answer->id == 0)
        return dialogFailed();
    // The device refuses a longer path in the dialog; one that still comes
    // is never cut into the name of another file.
    if (answer->id == static_cast<ULONG>(DID_OK) && answer->text.size() > request.maxPathBytes) {
        setError(PMERR_INVALID_PARAMETER, "the chosen path is longer than the file dialog record holds");
        return NULLHANDLE;
    }
    if (answer->id == static_cast<ULONG>(DID_OK)) {
        dialog->lReturn = DID_OK;
        copyInto(dialog->szFullFile, CCHMAXPATH, answer->text);
    } else {
        dialog->lReturn = DID_CANCEL;
    }
    return layerState().nextDialog++;
}
