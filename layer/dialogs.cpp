// Dialogs from templates: WinDlgBox, the default dialog procedure,
// dismissing, and finding a dialog's controls.
//
// WinDlgBox loads the template, creates the dialog window and one window
// per control (the device makes them, hidden), sends WM_INITDLG, shows the
// dialog and runs the modal loop until WinDismissDlg ends it; then the
// windows are destroyed and the dismiss value returned. The dialog's
// procedure gets what the user does: WM_COMMAND for a push button, WM_CHAR
// for Escape, WM_CLOSE for the system menu's Close. Default processing turns
// the last two into the command DID_CANCEL and every command into the end
// of the dialog with the command's id.
#include "layer/layer.h"

#include <cstring>

namespace pm::layer {

namespace {

std::string textOf(PCSZ text) { return text ? std::string(text) : std::string(); }

std::optional<ControlKind> controlKindOf(PCSZ className)
{
    if (className && std::strcmp(className, WC_BUTTON) == 0)
        return ControlKind::PushButton;
    if (className && std::strcmp(className, WC_STATIC) == 0)
        return ControlKind::StaticText;
    return std::nullopt;
}

Window& addWindow(HWND dialog, PCSZ className, PFNWP proc, const DLGITEMTEMPLATE& item)
{
    LayerState& st = layerState();
    const HWND hwnd = st.nextWindow++;
    Window& w = st.windows[hwnd];
    w.hwnd = hwnd;
    w.dialog = dialog == NULLHANDLE ? hwnd : dialog;
    w.className = className;
    w.proc = proc;
    w.text = textOf(item.text);
    w.id = item.id;
    w.style = item.style;
    return w;
}

// Makes the dialog's windows and the device's request from the template.
// Nothing (with error information) for a control of a class we lack.
std::optional<DialogRequest> createWindows(const DLGTEMPLATE& dlg, HWND owner, PFNWP proc, HWND& dialog)
{
    Window& frame = addWindow(NULLHANDLE, WC_FRAME, proc, dlg.frame);
    dialog = frame.hwnd;
    DialogRequest request;
    request.dialog = dialog;
    request.owner = owner;
    request.id = dlg.frame.id;
    request.title = frame.text;
    request.x = dlg.frame.x;
    request.y = dlg.frame.y;
    request.cx = dlg.frame.cx;
    request.cy = dlg.frame.cy;
    request.style = dlg.frame.style;
    request.frameFlags = dlg.frame.frameFlags;
    for (ULONG i = 0; i < dlg.count; ++i) {
        const DLGITEMTEMPLATE& item = dlg.controls[i];
        const std::optional<ControlKind> kind = controlKindOf(item.className);
        if (!kind) {
            setError(PMERR_DIALOG_FAILED, "the dialog template holds a control of an unknown class");
            return std::nullopt;
        }
        Window& control = addWindow(dialog, item.className, WinDefWindowProc, item);
        request.controls.push_back(
            {control.hwnd, item.id, *kind, control.text, item.x, item.y, item.cx, item.cy, item.style});
    }
    return request;
}

void removeWindows(HWND dialog)
{
    LayerState& st = layerState();
    for (auto* queue : {&st.posted, &st.input})
        std::erase_if(*queue, [&](const QMSG& q) {
            const Window* w = findWindow(q.hwnd);
            return w && w->dialog == dialog;
        });
    if (const Window* focused = findWindow(st.focus); focused && focused->dialog == dialog)
        st.focus = NULLHANDLE;
    std::erase_if(st.windows, [&](const auto& entry) { return entry.second.dialog == dialog; });
}

Window* findDialog(HWND hwnd)
{
    Window* w = findWindow(hwnd);
    if (!w || !isDialog(*w)) {
        setError(PMERR_INVALID_HWND, "no such dialog");
        return nullptr;
    }
    return w;
}

}  // namespace

Modal* openDialogModal(HWND dialog)
{
    const auto& modals = layerState().modals;
    if (modals.empty() || modals.back()->kind != ModalKind::Dialog || modals.back()->dialog != dialog)
        return nullptr;
    return modals.back();
}

void destroyDialogWindows(HWND dialog)
{
    WinSendMsg(dialog, WM_DESTROY, nullptr, nullptr);
    removeWindows(dialog);
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE resources, ULONG dialogId, PVOID createParams)
{
    (void)parent;
    if (!dialogProc) {
        setError(PMERR_INVALID_PARAMETER, "a dialog needs a dialog procedure");
        return DID_ERROR;
    }
    const RESOURCE* resource = findResource(resources, RT_DIALOG, dialogId);
    if (!resource)
        return DID_ERROR;
    HWND dialog = NULLHANDLE;
    std::optional<DialogRequest> request =
        createWindows(*static_cast<const DLGTEMPLATE*>(resource->data), owner, dialogProc, dialog);
    if (!request || !device().createDialog(*request)) {
        if (request)
            setError(PMERR_DIALOG_FAILED, "the device could not create the dialog");
        removeWindows(dialog);
        return DID_ERROR;
    }

    // The dialog can be dismissed as soon as it exists, in WM_INITDLG too;
    // it is then never shown.
    Modal modal{ModalKind::Dialog, std::nullopt, dialog};
    LayerState& st = layerState();
    st.modals.push_back(&modal);
    const HWND firstControl = request->controls.empty() ? NULLHANDLE : request->controls.front().hwnd;
    WinSendMsg(dialog, WM_INITDLG, MPFROMHWND(firstControl), createParams);
    std::erase(st.modals, &modal);
    if (!modal.answer)
        runModal(modal, [&] { device().showDialog(dialog); });
    const ULONG result = modal.answer ? modal.answer->id : DID_ERROR;
    if (!modal.answer)
        setError(PMERR_DIALOG_FAILED, "the dialog got no answer");
    destroyDialogWindows(dialog);
    device().destroyDialog(dialog, result);
    return result;
}

MRESULT WinDefDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        WinDismissDlg(dialog, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CHAR:
        if (SHORT2FROMMP(mp2) == VK_ESC && (SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && !(SHORT1FROMMP(mp1) & KC_KEYUP))
            WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(DID_CANCEL)),
                       MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return nullptr;
    case WM_CLOSE:
        WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(DID_CANCEL)),
                   MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return nullptr;
    default:
        return WinDefWindowProc(dialog, msg, mp1, mp2);
    }
}

// The dialog ends once the call that dismissed it has returned to the
// dialog's loop.
BOOL WinDismissDlg(HWND dialog, ULONG result)
{
    if (!findDialog(dialog))
        return FALSE;
    for (Modal* modal : layerState().modals) {
        if (modal->kind == ModalKind::Dialog && modal->dialog == dialog && !modal->answer) {
            InputEvent ended;
            ended.frame = dialog;
            ended.id = result;
            modal->answer = ended;
        }
    }
    return TRUE;
}

HWND WinWindowFromID(HWND parent, ULONG id)
{
    if (!findWindow(parent)) {
        setError(PMERR_INVALID_HWND, "no such parent window");
        return NULLHANDLE;
    }
    for (const auto& [hwnd, w] : layerState().windows) {
        if (isControl(w) && w.dialog == parent && w.id == id)
            return hwnd;
    }
    if (const HWND control = frameControlOf(parent, id))
        return control;
    setError(PMERR_INVALID_PARAMETER, "the window has no child with that id");
    return NULLHANDLE;
}
