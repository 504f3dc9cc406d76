// The anchor block, the message queue and the delivery of messages.
//
// Order of WinGetMsg: posted messages (first in, first out, those of other
// threads joining them when the loop looks); then device input turned into
// messages, so input always comes after what was posted before it; then
// WM_PAINT for a client with an invalid area, only when nothing else waits;
// only then does the layer block in the device, or wait for the worker
// threads (threads.cpp). Modal boxes run the same loop nested (modal.cpp).
//
// Index:
//   1. device events turned into messages
//   2. fetching the next message in the queue's order
//   3. calling and posting, for the other areas of the layer
//   4. the anchor block and the message queue
//   5. sending, posting, the loop and default processing
#include "layer/layer.h"

#include <algorithm>
#include <cstdlib>

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. Device events turned into messages
// ---------------------------------------------------------------------------

QMSG makeMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    QMSG q{};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    return q;
}

void queueInput(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    layerState().input.push_back(makeMessage(hwnd, msg, mp1, mp2));
}

// A notch of the mouse wheel is three rows, and reaches the program as the
// keys that scroll by a row, Ctrl+Up and Ctrl+Down: as a wheel driver gave
// programs that knew of no wheel.
constexpr LONG WHEEL_ROWS_PER_NOTCH = 3;
// A wheel reports a few notches at a time; a device's count beyond this is
// taken as this many, so that no number floods the queue or overflows.
constexpr LONG WHEEL_NOTCH_LIMIT = 100;

void queueWheelKeys(HWND client, LONG notches)
{
    const USHORT vk = notches > 0 ? VK_UP : VK_DOWN;
    const USHORT fs = KC_VIRTUALKEY | KC_CTRL;
    const LONG rows = WHEEL_ROWS_PER_NOTCH * std::abs(std::clamp(notches, -WHEEL_NOTCH_LIMIT, WHEEL_NOTCH_LIMIT));
    for (LONG row = 0; row < rows; ++row) {
        queueInput(client, WM_CHAR, MPFROMCHARMSG1(fs, 1, 0), MPFROM2SHORT(0, vk));
        queueInput(client, WM_CHAR, MPFROMCHARMSG1(fs | KC_KEYUP | KC_PREVDOWN, 1, 0), MPFROM2SHORT(0, vk));
    }
}

// Saving the application's state happens once per run, however many ways
// there are to end it (close button, Exit, the session ending).
void saveApplicationOnce(HWND client)
{
    LayerState& st = layerState();
    if (st.saveApplicationSent || !findWindow(client))
        return;
    st.saveApplicationSent = true;
    WinSendMsg(client, WM_SAVEAPPLICATION, nullptr, nullptr);
}

void takeAnswer(const InputEvent& event)
{
    static constexpr ModalKind kindOf[] = {ModalKind::Box, ModalKind::FontDialog, ModalKind::FileDialog};
    const auto index = static_cast<int>(event.kind) - static_cast<int>(InputEvent::Kind::BoxAnswer);
    LayerState& st = layerState();
    // An answer nobody waits for (a device out of step) is dropped.
    if (!st.modals.empty() && st.modals.back()->kind == kindOf[index])
        st.modals.back()->answer = event;
}

void queueKey(HWND hwnd, const InputEvent& event)
{
    queueInput(hwnd, WM_CHAR, MPFROMCHARMSG1(event.fs, event.repeat, event.scan), MPFROM2SHORT(event.ch, event.vk));
}

// What the user did in a dialog: a push button is its command; the keys its
// controls do not take and Close go to the dialog, whose default processing
// ends it; the controls' events change the controls. The focus follows the
// user in and out of it. While a box or another modal dialog is open above
// it, the dialog takes nothing.
void takeDialogEvent(Window& dialog, const InputEvent& event)
{
    using Kind = InputEvent::Kind;
    if (event.kind == Kind::Focus) {
        focusFollowsUser(dialog, event);
        return;
    }
    if (dialogBlocked(dialog.hwnd))
        return;
    switch (event.kind) {
    case Kind::Key:
        queueKey(dialog.hwnd, event);
        break;
    case Kind::Command:
        queueInput(dialog.hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(event.id)),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        break;
    case Kind::Close:
        queueInput(dialog.hwnd, WM_CLOSE, nullptr, nullptr);
        break;
    case Kind::ControlText:
    case Kind::ControlClicked:
    case Kind::ControlChosen:
        takeControlEvent(event);
        break;
    default:
        break;
    }
}

// Turns one device event into messages or geometry changes. While a box is
// open the program's windows take no keys, clicks, commands or Close: the
// box is application-modal. Only the open dialog itself takes them; a
// dialog beside its frame takes its own while no box is open.
void takeEvent(const InputEvent& event)
{
    using Kind = InputEvent::Kind;
    LayerState& st = layerState();
    if (event.kind == Kind::BoxAnswer || event.kind == Kind::FontAnswer || event.kind == Kind::FileAnswer) {
        takeAnswer(event);
        return;
    }
    if (event.kind == Kind::ClipboardTaken) {
        clipboardTaken();
        return;
    }
    if (Window* dialog = findWindow(event.frame); dialog && isDialog(*dialog)) {
        takeDialogEvent(*dialog, event);
        return;
    }
    if (event.kind == Kind::Key) {
        if (modalOpen() || st.focus == NULLHANDLE)
            return;
        // The help key belongs to the help manager while it serves the
        // frame: the client gets one WM_HELP for the press, no key at all.
        const bool helpKey = (event.fs & KC_VIRTUALKEY) && event.vk == VK_F1;
        if (const HWND helpClient = helpKey ? helpKeyClient(st.focus) : NULLHANDLE) {
            if (!(event.fs & KC_KEYUP))
                queueInput(helpClient, WM_HELP, nullptr, nullptr);
            return;
        }
        // With the focus in a dialog beside the frame, the key is the
        // dialog's, as if it came from there.
        const Window* focused = findWindow(st.focus);
        queueKey(focused && focused->dialog ? focused->dialog : st.focus, event);
        return;
    }
    Window* frame = findWindow(event.frame);
    if (!frame || !frame->isFrame)
        return;
    const HWND client = frame->client;
    const bool blocked = modalOpen();
    switch (event.kind) {
    case Kind::Button1Down:
    case Kind::Button1Up:
    case Kind::MouseMove:
        takePointerEvent(*frame, event, blocked);
        break;
    case Kind::Scroll:
        if (!blocked)
            takeScrollEvent(*frame, event);
        break;
    case Kind::FrameChanged: {
        Geometry g{frame->normalRect, event.state, frame->maximizedRect};
        // A minimized frame reports the rectangle it will be restored to.
        (event.state == FrameState::Maximized ? g.maximized : g.normal) = event.rect;
        changeFrameGeometry(frame->hwnd, g, true);
        break;
    }
    case Kind::Close:
        if (!blocked)
            queueInput(client, WM_CLOSE, nullptr, nullptr);
        break;
    case Kind::Focus:
        if (event.on)
            setFocusTo(client);
        else if (st.focus == client || st.focus == frame->hwnd)
            setFocusTo(NULLHANDLE);
        break;
    case Kind::Command:
        // A device may still report an item the program has just disabled.
        if (!blocked && menuItemEnabled(frame->hwnd, static_cast<USHORT>(event.id)))
            queueInput(client, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(event.id)),
                       MPFROM2SHORT(CMDSRC_MENU, FALSE));
        break;
    case Kind::SessionEnd:
        saveApplicationOnce(client);
        postMessage(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        break;
    case Kind::FileDropped:
        if (!blocked)
            queueInput(client, DM_DROP, MPFROMP(makeFileDrop(event.text)), nullptr);
        break;
    case Kind::Wheel:
        if (!blocked)
            queueWheelKeys(client, event.y);
        break;
    case Kind::FontDropped: {
        std::string text = event.text;
        WinSetPresParam(client, PP_FONTNAMESIZE, static_cast<ULONG>(text.size() + 1), text.data());
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// 2. Fetching the next message in the queue's order
// ---------------------------------------------------------------------------

bool takeFrom(std::deque<QMSG>& queue, QMSG& out, bool remove)
{
    if (queue.empty())
        return false;
    out = queue.front();
    if (remove)
        queue.pop_front();
    return true;
}

bool findPaint(QMSG& out)
{
    for (auto& [hwnd, w] : layerState().windows) {
        if (!w.isFrame && w.invalid) {
            out = makeMessage(hwnd, WM_PAINT, nullptr, nullptr);
            return true;
        }
    }
    return false;
}

bool innermostAnswered()
{
    const LayerState& st = layerState();
    return !st.modals.empty() && st.modals.back()->answer.has_value();
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. Calling and posting, for the other areas of the layer
// ---------------------------------------------------------------------------

bool modalOpen() { return !layerState().modals.empty(); }

MRESULT callWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, inspect::Delivery how)
{
    LayerState& st = layerState();
    Window* w = findWindow(hwnd);
    if (!w)
        return nullptr;
    const PFNWP proc = w->isFrame ? WinDefWindowProc : w->proc;
    if (st.trace)
        st.trace(hwnd, msg, mp1, mp2, how);
    ++st.sendDepth;
    MRESULT result = proc(hwnd, msg, mp1, mp2);
    --layerState().sendDepth;
    return result;
}

void queueInputMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { queueInput(hwnd, msg, mp1, mp2); }

void postMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    LayerState& st = layerState();
    st.posted.push_back(makeMessage(hwnd, msg, mp1, mp2));
    if (st.trace)
        st.trace(hwnd, msg, mp1, mp2, inspect::Delivery::Posted);
}

// A device that blocks for input waits there also for the worker threads,
// which wake it; one that does not is asked to wait only once no thread can
// post any more, so that what a thread posts always comes before the input
// it would give next. Nothing comes any more once the device says so and no
// thread can post.
Fetch fetchMessage(QMSG& out, bool wait, bool remove)
{
    LayerState& st = layerState();
    for (;;) {
        // A box returns as soon as it is answered; what is still queued
        // then belongs to the loop outside it.
        if (innermostAnswered())
            return Fetch::Nothing;
        takeOtherThreadsPosts();
        if (takeFrom(st.posted, out, remove) || takeFrom(st.input, out, remove))
            return Fetch::Message;
        if (std::optional<InputEvent> event = device().nextEvent(false)) {
            takeEvent(*event);
            continue;
        }
        if (findPaint(out))
            return Fetch::Message;
        // The screen has settled: what it shows now is what a screen
        // reader hears of.
        tellScreenReaders();
        if (!wait)
            return Fetch::Nothing;
        if (!device().blocksForInput() && threadsMayPost()) {
            waitForThreads();
            continue;
        }
        const unsigned long wakes = deviceWakes();
        if (std::optional<InputEvent> event = device().nextEvent(true)) {
            takeEvent(*event);
            continue;
        }
        if (deviceWakes() != wakes)
            continue;
        if (!threadsMayPost())
            return Fetch::Nothing;
        waitForThreads();
    }
}

}  // namespace pm::layer

using namespace pm::layer;

// ---------------------------------------------------------------------------
// 4. The anchor block and the message queue
// ---------------------------------------------------------------------------

HAB WinInitialize(ULONG options)
{
    (void)options;
    layerState().initialized = true;
    noteLoopThread();
    return THE_HAB;
}

BOOL WinTerminate(HAB hab)
{
    (void)hab;
    endWorkerThreads();
    resetLayerState();
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG queueSize)
{
    (void)queueSize;
    if (hab != THE_HAB) {
        setError(PMERR_INVALID_PARAMETER, "no anchor block");
        return NULLHANDLE;
    }
    return THE_HMQ;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    if (hmq != THE_HMQ) {
        setError(PMERR_INVALID_PARAMETER, "no such message queue");
        return FALSE;
    }
    layerState().posted.clear();
    layerState().input.clear();
    dropOtherThreadsPosts();
    return TRUE;
}

// ---------------------------------------------------------------------------
// 5. Sending, posting, the loop and default processing
// ---------------------------------------------------------------------------

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (isHelpInstance(hwnd))
        return helpInstanceMessage(hwnd, msg, mp1, mp2);
    if (!findWindow(hwnd)) {
        setError(PMERR_INVALID_HWND, "message sent to a window that does not exist");
        return nullptr;
    }
    if (layerState().sendDepth >= MAX_SEND_DEPTH) {
        setError(PMERR_RECURSION_TOO_DEEP, "sent messages nest too deeply");
        return nullptr;
    }
    return callWindowProc(hwnd, msg, mp1, mp2, pm::inspect::Delivery::Sent);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!onLoopThread())
        return postFromOtherThread(hwnd, msg, mp1, mp2);
    if (hwnd != NULLHANDLE && !findWindow(hwnd)) {
        setError(PMERR_INVALID_HWND, "message posted to a window that does not exist");
        return FALSE;
    }
    postMessage(hwnd, msg, mp1, mp2);
    return TRUE;
}

// The loop's filters are not used by the program: every call takes the next
// message of any window.
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last)
{
    (void)hab; (void)filter; (void)first; (void)last;
    QMSG q{};
    if (fetchMessage(q, true, true) == Fetch::Nothing)
        q = QMSG{NULLHANDLE, WM_QUIT, nullptr, nullptr, 0, {0, 0}};
    if (qmsg)
        *qmsg = q;
    if (q.msg == WM_QUIT) {
        layerState().quitReached = true;
        return FALSE;
    }
    return TRUE;
}

BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last, ULONG options)
{
    (void)hab; (void)filter; (void)first; (void)last;
    QMSG q{};
    if (fetchMessage(q, false, (options & PM_REMOVE) != 0) == Fetch::Nothing)
        return FALSE;
    if (qmsg)
        *qmsg = q;
    return TRUE;
}

MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg)
{
    (void)hab;
    if (!qmsg || qmsg->hwnd == NULLHANDLE)
        return nullptr;
    return callWindowProc(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2, pm::inspect::Delivery::Dispatched);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    (void)mp1; (void)mp2;
    Window* w = findWindow(hwnd);
    if (!w)
        return nullptr;
    switch (msg) {
    case WM_CLOSE:
        saveApplicationOnce(w->isFrame ? w->client : hwnd);
        postMessage(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        break;
    case WM_PAINT:
        // Painting by default validates, so that a window that does not
        // paint is not asked again and again.
        w->invalid.reset();
        break;
    case WM_MOUSEMOVE:
        // A window that does not choose a pointer of its own shows the
        // normal one.
        pm::device().setPointer(pm::PointerShape::Arrow);
        break;
    default:
        break;
    }
    return nullptr;
}
