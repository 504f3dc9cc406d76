// Dialogs from templates: made, run modally or shown beside their owner,
// placed, dismissed and destroyed; the default dialog procedure; finding a
// dialog's controls.
//
// A dialog is one window for the dialog (class WC_FRAME, the program's
// dialog procedure) and one per control (controls.cpp); the device makes
// them hidden. WM_INITDLG comes next, so the texts and states it sets are
// the ones shown. WinDlgBox then shows the dialog modally and runs the
// modal loop until WinDismissDlg ends it, and destroys it; WinLoadDlg and
// WinCreateDlg return it to the program, which shows it beside its owner
// (WinShowWindow) or runs it modally (WinProcessDlg), and destroys it. The
// dialog's procedure gets what the user does: WM_COMMAND for a push button,
// WM_CHAR for the keys its controls do not take, WM_CLOSE for the system
// menu's Close, WM_CONTROL from its controls. Default processing turns
// Escape and Close into the command DID_CANCEL, Enter into the default
// push button's command, and every command into the end of the dialog with
// the command's id.
//
// Index:
//   1. making the windows of a template
//   2. running, showing, placing, the focus, destroying
//   3. the calls
#include "layer/layer.h"

#include <cmath>

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. Making the windows of a template
// ---------------------------------------------------------------------------

std::string textOf(PCSZ text) { return text ? std::string(text) : std::string(); }

Window& addWindow(HWND dialog, PFNWP proc, const DLGITEMTEMPLATE& item)
{
    LayerState& st = layerState();
    const HWND hwnd = st.nextWindow++;
    auto changing = changingWindows();
    Window& w = st.windows[hwnd];
    w.hwnd = hwnd;
    w.dialog = dialog == NULLHANDLE ? hwnd : dialog;
    w.className = item.className ? item.className : "";
    w.proc = proc;
    w.text = textOf(item.text);
    w.id = item.id;
    w.style = item.style;
    return w;
}

// The template's frame in pixels on the screen, each edge rounded on its own.
FrameRect pixelRectOf(const DLGITEMTEMPLATE& frame)
{
    const DialogUnits units = device().dialogUnits();
    const auto across = [&](int v) { return static_cast<LONG>(std::lround(v * units.x)); };
    const auto up = [&](int v) { return static_cast<LONG>(std::lround(v * units.y)); };
    return {across(frame.x), up(frame.y), across(frame.cx), up(frame.cy)};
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
    auto changing = changingWindows();
    std::erase_if(st.windows, [&](const auto& entry) { return entry.second.dialog == dialog; });
}

// Makes the dialog's windows and the device's request from the template.
// Nothing (with error information) for a control of a class we lack.
std::optional<DialogRequest> createWindows(const DLGTEMPLATE& dlg, HWND owner, PFNWP proc, HWND& dialog)
{
    Window& frame = addWindow(NULLHANDLE, proc, dlg.frame);
    frame.className = WC_FRAME;
    frame.owner = owner;
    frame.normalRect = pixelRectOf(dlg.frame);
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
    request.rect = frame.normalRect;
    for (ULONG i = 0; i < dlg.count; ++i) {
        const DLGITEMTEMPLATE& item = dlg.controls[i];
        const std::optional<ControlKind> kind = controlKindOf(item.className, item.style);
        if (!kind) {
            setError(PMERR_DIALOG_FAILED, "the dialog template holds a control of an unknown class or style");
            return std::nullopt;
        }
        Window& control = addWindow(dialog, controlWindowProc, item);
        control.control.kind = *kind;
        control.control.x = item.x;
        control.control.y = item.y;
        control.control.cx = item.cx;
        control.control.cy = item.cy;
        control.text = templateText(*kind, item.text);
        request.controls.push_back(controlRecord(control));
    }
    return request;
}

// The dialog made, hidden, and initialised; NULLHANDLE when it cannot be.
HWND makeDialog(const DLGTEMPLATE& dlg, HWND owner, PFNWP proc, PVOID createParams)
{
    if (!proc) {
        setError(PMERR_INVALID_PARAMETER, "a dialog needs a dialog procedure");
        return NULLHANDLE;
    }
    HWND dialog = NULLHANDLE;
    std::optional<DialogRequest> request = createWindows(dlg, owner, proc, dialog);
    if (!request || !device().createDialog(*request)) {
        if (request)
            setError(PMERR_DIALOG_FAILED, "the device could not create the dialog");
        removeWindows(dialog);
        return NULLHANDLE;
    }
    const HWND firstControl = request->controls.empty() ? NULLHANDLE : request->controls.front().hwnd;
    WinSendMsg(dialog, WM_INITDLG, MPFROMHWND(firstControl), createParams);
    return dialog;
}

const DLGTEMPLATE* loadTemplate(HMODULE resources, ULONG dialogId)
{
    const RESOURCE* resource = findResource(resources, RT_DIALOG, dialogId);
    return resource ? static_cast<const DLGTEMPLATE*>(resource->data) : nullptr;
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

// ---------------------------------------------------------------------------
// 2. Running, showing, placing, the focus, destroying
// ---------------------------------------------------------------------------

Modal* runningModal(HWND dialog)
{
    for (Modal* modal : layerState().modals) {
        if (modal->kind == ModalKind::Dialog && modal->dialog == dialog)
            return modal;
    }
    return nullptr;
}

bool focusIsIn(HWND dialog)
{
    const Window* focused = findWindow(layerState().focus);
    return focused && focused->dialog == dialog;
}

// A dialog that goes while the user is in it hands the focus back to its
// owner, as the window system activates the owner.
void focusBackToOwner(const Window& dialog)
{
    if (!focusIsIn(dialog.hwnd))
        return;
    const Window* owner = findWindow(dialog.owner);
    setFocusTo(owner && !owner->dialog ? owner->hwnd : NULLHANDLE);
}

// Runs the modal loop until the dialog is dismissed; one dismissed before it
// was ever shown (in WM_INITDLG) is not shown at all. DID_ERROR, with the
// error information, when the device can never answer.
ULONG runDialog(HWND dialog)
{
    Window* w = findWindow(dialog);
    if (w->dismissed) {
        const ULONG result = *w->dismissed;
        w->dismissed.reset();
        device().hideDialog(dialog, result);
        return result;
    }
    Modal modal{ModalKind::Dialog, std::nullopt, dialog};
    runModal(modal, [&] {
        w->visible = true;
        device().showDialog(dialog);
    });
    if (Window* still = findWindow(dialog))
        still->dismissed.reset();
    if (!modal.answer) {
        setError(PMERR_DIALOG_FAILED, "the dialog got no answer");
        return DID_ERROR;
    }
    return modal.answer->id;
}

void hide(Window& dialog, ULONG result)
{
    if (!dialog.visible)
        return;
    dialog.visible = false;
    device().hideDialog(dialog.hwnd, result);
    focusBackToOwner(dialog);
}

void removeDialog(Window& dialog, ULONG result)
{
    const HWND hwnd = dialog.hwnd;
    WinSendMsg(hwnd, WM_DESTROY, nullptr, nullptr);
    if (Window* still = findWindow(hwnd))
        focusBackToOwner(*still);
    removeWindows(hwnd);
    device().destroyDialog(hwnd, result);
}

// The control that takes the focus when the dialog is activated: the first
// enabled one with WS_TABSTOP, else the dialog itself.
HWND firstFocus(const Window& dialog)
{
    for (const auto& [hwnd, w] : layerState().windows) {
        if (isControl(w) && w.dialog == dialog.hwnd && (w.style & WS_TABSTOP) && w.control.enabled &&
            w.control.kind != ControlKind::StaticText)
            return hwnd;
    }
    return dialog.hwnd;
}

}  // namespace

bool dialogBlocked(HWND dialog)
{
    const auto& modals = layerState().modals;
    return !modals.empty() && !(modals.back()->kind == ModalKind::Dialog && modals.back()->dialog == dialog);
}

void focusFollowsUser(Window& dialog, const InputEvent& focus)
{
    if (!focus.on) {
        if (focusIsIn(dialog.hwnd))
            setFocusTo(NULLHANDLE);
        return;
    }
    const Window* control = findWindow(focus.control);
    setFocusTo(control && control->dialog == dialog.hwnd ? control->hwnd : dialog.hwnd);
}

BOOL showDialogWindow(Window& dialog, bool show)
{
    if (!show) {
        hide(dialog, dialog.dismissed.value_or(0));
        return TRUE;
    }
    if (!dialog.visible) {
        dialog.visible = true;
        dialog.dismissed.reset();
        device().showDialogModeless(dialog.hwnd);
    }
    return TRUE;
}

BOOL setDialogPos(Window& dialog, LONG x, LONG y, ULONG flags)
{
    const HWND hwnd = dialog.hwnd;
    if (flags & SWP_MOVE) {
        dialog.normalRect.x = std::clamp(x, -FRAME_POSITION_LIMIT, FRAME_POSITION_LIMIT);
        dialog.normalRect.y = std::clamp(y, -FRAME_POSITION_LIMIT, FRAME_POSITION_LIMIT);
        device().placeDialog(hwnd, dialog.normalRect);
    }
    if (flags & (SWP_SHOW | SWP_HIDE))
        showDialogWindow(dialog, (flags & SWP_SHOW) != 0);
    if (Window* w = findWindow(hwnd); w && (flags & SWP_ACTIVATE)) {
        const HWND target = firstFocus(*w);
        setFocusTo(target);
        device().focusControl(hwnd, target == hwnd ? NULLHANDLE : target);
    }
    return TRUE;
}

void queryDialogPos(const Window& dialog, SWP& swp)
{
    swp.x = dialog.normalRect.x;
    swp.y = dialog.normalRect.y;
    swp.cx = dialog.normalRect.cx;
    swp.cy = dialog.normalRect.cy;
    swp.fl = SWP_SIZE | SWP_MOVE | SWP_ZORDER | (dialog.visible ? SWP_SHOW : 0);
}

// A dialog whose modal loop runs ends with WinDismissDlg.
BOOL destroyDialog(HWND hwnd)
{
    Window* dialog = findDialog(hwnd);
    if (!dialog)
        return FALSE;
    if (runningModal(hwnd)) {
        setError(PMERR_INVALID_PARAMETER, "a dialog that runs modally ends with WinDismissDlg");
        return FALSE;
    }
    removeDialog(*dialog, dialog->dismissed.value_or(0));
    return TRUE;
}

void destroyOwnedDialogs(HWND frame, HWND client)
{
    std::vector<HWND> owned;
    for (const auto& [hwnd, w] : layerState().windows) {
        if (isDialog(w) && (w.owner == frame || w.owner == client) && !runningModal(hwnd))
            owned.push_back(hwnd);
    }
    for (HWND dialog : owned)
        destroyDialog(dialog);
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

// ---------------------------------------------------------------------------
// 3. The calls
// ---------------------------------------------------------------------------

ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE resources, ULONG dialogId, PVOID createParams)
{
    const HWND dialog = WinLoadDlg(parent, owner, dialogProc, resources, dialogId, createParams);
    if (!dialog)
        return DID_ERROR;
    const ULONG result = runDialog(dialog);
    removeDialog(*findWindow(dialog), result);
    return result;
}

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dialogProc, HMODULE resources, ULONG dialogId, PVOID createParams)
{
    if (!dialogProc) {
        setError(PMERR_INVALID_PARAMETER, "a dialog needs a dialog procedure");
        return NULLHANDLE;
    }
    const DLGTEMPLATE* dlg = loadTemplate(resources, dialogId);
    return dlg ? WinCreateDlg(parent, owner, dialogProc, dlg, createParams) : NULLHANDLE;
}

HWND WinCreateDlg(HWND parent, HWND owner, PFNWP dialogProc, const DLGTEMPLATE* dialogTemplate, PVOID createParams)
{
    (void)parent;
    if (!dialogTemplate) {
        setError(PMERR_INVALID_PARAMETER, "no dialog template");
        return NULLHANDLE;
    }
    return makeDialog(*dialogTemplate, owner, dialogProc, createParams);
}

ULONG WinProcessDlg(HWND dialog)
{
    if (!findDialog(dialog))
        return DID_ERROR;
    if (runningModal(dialog)) {
        setError(PMERR_INVALID_PARAMETER, "the dialog runs modally already");
        return DID_ERROR;
    }
    const ULONG result = runDialog(dialog);
    if (Window* w = findWindow(dialog))
        hide(*w, result);
    return result;
}

MRESULT WinDefDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const auto command = [&](USHORT id, USHORT source) {
        WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(source, FALSE));
    };
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        WinDismissDlg(dialog, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CHAR: {
        const USHORT fs = SHORT1FROMMP(mp1);
        const USHORT vk = SHORT2FROMMP(mp2);
        if (!(fs & KC_VIRTUALKEY) || (fs & KC_KEYUP))
            return nullptr;
        if (vk == VK_ESC)
            command(static_cast<USHORT>(DID_CANCEL), CMDSRC_ACCELERATOR);
        if (vk == VK_NEWLINE || vk == VK_ENTER) {
            for (const auto& [hwnd, w] : layerState().windows) {
                if (isControl(w) && w.dialog == dialog && w.control.kind == ControlKind::PushButton &&
                    (w.style & BS_DEFAULT) && w.control.enabled) {
                    command(w.id, CMDSRC_PUSHBUTTON);
                    break;
                }
            }
        }
        return nullptr;
    }
    case WM_CLOSE:
        command(static_cast<USHORT>(DID_CANCEL), CMDSRC_OTHER);
        return nullptr;
    default:
        return WinDefWindowProc(dialog, msg, mp1, mp2);
    }
}

// A dialog that runs modally ends once the call that dismissed it has
// returned to the dialog's loop; one shown beside its owner is hidden.
BOOL WinDismissDlg(HWND dialog, ULONG result)
{
    Window* w = findDialog(dialog);
    if (!w)
        return FALSE;
    w->dismissed = result;
    if (Modal* modal = runningModal(dialog)) {
        if (!modal->answer) {
            InputEvent ended;
            ended.frame = dialog;
            ended.id = result;
            modal->answer = ended;
        }
        return TRUE;
    }
    hide(*w, result);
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
