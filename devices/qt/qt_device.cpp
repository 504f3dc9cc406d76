// The Qt device. Sections:
//   1. frame geometry: the layer's frame rectangles and Qt's widget geometry
//   2. the device: screen, frames, presenting, boxes and dialogs, events
// The client widget and the frame window it holds are client_widget.cpp and
// frame_window.cpp; coordinates.h converts between the layer and Qt.
#include "devices/qt/qt_device.h"

#include "devices/qt/accessible.h"
#include "devices/qt/client_widget.h"
#include "devices/qt/codepage.h"
#include "devices/qt/coordinates.h"
#include "devices/qt/dialog_window.h"
#include "devices/qt/file_dialog.h"
#include "devices/qt/font_dialog.h"
#include "devices/qt/frame_controls.h"
#include "devices/qt/frame_window.h"
#include "devices/qt/help_window.h"
#include "devices/qt/menu_bar.h"
#include "devices/qt/surface_image.h"
#include "devices/qt/window_manager.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pm::qt {

// ---------------------------------------------------------------------------
// 1. Frame geometry
// ---------------------------------------------------------------------------

// The window manager's decoration is `extents` on each side of the widget;
// the layer counts the same pixels as two borders of the left side's width
// and a title bar of the rest.
QRect QtDevice::widgetGeometryOf(const FrameRect& rect) const
{
    const FrameExtents e = extents();
    const QRect screen = screenGeometry();
    const int frameTop = screen.height() - (rect.y + rect.cy);
    return QRect(screen.x() + rect.x + e.left, screen.y() + frameTop + e.top,
                 std::max<LONG>(1, rect.cx - 2 * e.left), std::max<LONG>(1, rect.cy - e.top - e.bottom));
}

FrameRect QtDevice::frameRectOf(const QRect& widgetGeometry) const
{
    const FrameExtents e = extents();
    const QRect screen = screenGeometry();
    FrameRect rect;
    rect.x = widgetGeometry.x() - screen.x() - e.left;
    rect.cx = widgetGeometry.width() + 2 * e.left;
    rect.cy = widgetGeometry.height() + e.top + e.bottom;
    const int frameTop = widgetGeometry.y() - screen.y() - e.top;
    rect.y = screen.height() - (frameTop + rect.cy);
    return rect;
}

namespace {

bool sameRect(const FrameRect& a, const FrameRect& b)
{
    return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. The device
// ---------------------------------------------------------------------------

QtDevice::QtDevice()
{
    pointerTimer_.setSingleShot(true);
    pointerTimer_.setInterval(0);
    QObject::connect(&pointerTimer_, &QTimer::timeout, qApp, [this] { applyPointer(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [this](QSessionManager&) {
        InputEvent end;
        end.kind = InputEvent::Kind::SessionEnd;
        queue(end);
    });
    watchClipboard();
    QAccessible::installFactory(accessibleFactory);
    screenReaderWatch_.device = this;
    QAccessible::installActivationObserver(&screenReaderWatch_);
}

QtDevice::~QtDevice()
{
    QAccessible::removeActivationObserver(&screenReaderWatch_);
    QAccessible::removeFactory(accessibleFactory);
    forgetClipboard();
    for (auto& [handle, dialog] : dialogs_)
        delete dialog.data();
    delete modal_.data();
    delete finishedModal_.data();
    helpWindows_.clear();
    frames_.clear();
}

LONG QtDevice::screenWidth() const { return screenGeometry().width(); }
LONG QtDevice::screenHeight() const { return screenGeometry().height(); }

FrameDecoration QtDevice::decoration() const
{
    const FrameExtents e = extents();
    FrameDecoration d{e.left, std::max(0, e.top + e.bottom - 2 * e.left), 0, scrollBarWidth(), statusLineHeight()};
    // The menu bar is inside the widget, above the client, shown or not.
    for (const auto& [handle, window] : frames_)
        d.menu = std::max<LONG>(d.menu, window->menuHeight());
    return d;
}

// The window manager's answer when it gave one before the first frame was
// shown; otherwise measured on a shown frame (with no window manager at all
// there is no decoration).
FrameExtents QtDevice::extents() const
{
    if (extents_)
        return *extents_;
    for (const auto& [handle, window] : frames_) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        measured_ = FrameExtents{std::max(0, inner.left() - outer.left()), std::max(0, outer.right() - inner.right()),
                                 std::max(0, inner.top() - outer.top()), std::max(0, outer.bottom() - inner.bottom())};
        break;
    }
    return measured_;
}

FrameRect QtDevice::proposedFramePos() const
{
    FrameRect proposed = Device::proposedFramePos();
    proposed.cx = std::min(proposed.cx, screenWidth() - 2 * proposed.x);
    proposed.cy = std::min(proposed.cy, screenHeight() - 2 * proposed.y);
    return proposed;
}

FrameWindow* QtDevice::window(HWND frame) const
{
    auto found = frames_.find(frame);
    return found == frames_.end() ? nullptr : found->second.get();
}

void QtDevice::createFrame(HWND frame, const std::string& title)
{
    auto window = std::make_unique<FrameWindow>(*this, frame);
    window->setWindowTitle(fromProgramText(title));
    if (!extents_)
        extents_ = frameExtentsBeforeShowing(*window);
    frames_[frame] = std::move(window);
}

void QtDevice::destroyFrame(HWND frame) { frames_.erase(frame); }

void QtDevice::setTitle(HWND frame, const std::string& title)
{
    if (FrameWindow* w = window(frame))
        w->setWindowTitle(fromProgramText(title));
}

// A frame to be maximized or minimized first takes the rectangle it
// returns to, which the window manager keeps for the user's restore;
// one in that state already stays where the window manager put it.
void QtDevice::setFrameGeometry(HWND frame, const FrameRect& rect, FrameState state, const FrameRect& normal)
{
    FrameWindow* w = window(frame);
    if (!w)
        return;
    w->knownState = state;
    w->knownNormal = normal;
    const QRect normalGeometry = widgetGeometryOf(normal);
    switch (state) {
    case FrameState::Normal: {
        if (w->state() != FrameState::Normal)
            w->setWindowState(Qt::WindowNoState);
        const QSize clientBefore = w->client->size();
        setWindowGeometry(*w, widgetGeometryOf(rect));
        w->layOut();
        if (w->isVisible() && w->client->size() != clientBefore)
            w->client->holdUntilPresent();
        w->asked(state, w->geometry());
        break;
    }
    case FrameState::Maximized:
        // The window manager decides what a maximized window fills; asked
        // for anything else it would take it for a restore. The client is
        // shown at its top left, at the size the layer fitted it to.
        if (w->state() == FrameState::Maximized)
            return;
        w->knownMaximized = rect;
        setWindowGeometry(*w, normalGeometry);
        w->layOut();
        w->setWindowState(Qt::WindowMaximized);
        w->asked(state, {});
        break;
    case FrameState::Minimized:
        if (w->state() == FrameState::Minimized)
            return;
        setWindowGeometry(*w, normalGeometry);
        w->layOut();
        w->setWindowState(Qt::WindowMinimized);
        w->asked(state, {});
        break;
    }
}

void QtDevice::frameSettled(FrameWindow& w)
{
    if (!w.isVisible())
        return;
    if (w.request) {
        if (!w.hasRequested() && !w.request->age.hasExpired(REQUEST_MS)) {
            w.settle.start();
            return;
        }
        w.request.reset();
    }
    if (w.showsEarlierRequest()) {
        w.settle.start();
        return;
    }
    const FrameState state = w.state();
    const bool stateChanged = state != w.knownState;
    FrameRect rect = w.knownNormal;
    if (state == FrameState::Maximized) {
        rect = frameRectOf(w.geometry());
        if (!stateChanged && sameRect(rect, w.knownMaximized))
            return;
        w.knownMaximized = rect;
    } else if (state == FrameState::Normal && stateChanged) {
        // Restored by the window manager: back to exactly where it was,
        // whatever the window manager remembered of it.
        const QRect geometry = widgetGeometryOf(rect);
        if (w.geometry() != geometry) {
            setWindowGeometry(w, geometry);
            w.layOut();
            w.asked(state, w.geometry());
        }
    } else if (state == FrameState::Normal) {
        rect = frameRectOf(w.geometry());
        if (sameRect(rect, w.knownNormal))
            return;
        w.knownNormal = rect;
    } else if (!stateChanged) {
        return;  // a minimized frame keeps the rectangle it returns to
    }
    w.knownState = state;
    InputEvent changed;
    changed.kind = InputEvent::Kind::FrameChanged;
    changed.frame = w.handle;
    changed.rect = rect;
    changed.state = state;
    queue(changed);
}

void QtDevice::showFrame(HWND frame, bool visible)
{
    FrameWindow* w = window(frame);
    if (!w)
        return;
    // The window manager answers a request made before the window was
    // shown only once it shows it.
    if (visible && w->request)
        w->request->age.start();
    w->setVisible(visible);
    if (visible)
        keepModalAbove();
}

void QtDevice::activateFrame(HWND frame)
{
    if (FrameWindow* w = window(frame)) {
        w->raise();
        w->activateWindow();
        keepModalAbove();
    }
}

// A box or dialog stays above the frames and keeps the keyboard while it is
// open, also when the program shows or activates its frame meanwhile (a
// document laid out while an error box is up). A window manager keeps a
// dialog above the window it belongs to; on a bare X server the frame
// raised last would cover it.
void QtDevice::keepModalAbove()
{
    if (modal_ && modal_->isVisible()) {
        modal_->raise();
        modal_->activateWindow();
    }
}

void QtDevice::setMenu(HWND frame, const std::vector<MenuItem>& bar)
{
    FrameWindow* w = window(frame);
    if (!w)
        return;
    if (!w->menuBar) {
        w->menuBar = new QMenuBar(w);
        // In the window, not in a desktop's global menu: its height is part
        // of the frame the program fits to whole cells.
        w->menuBar->setNativeMenuBar(false);
    }
    fillMenuBar(*w->menuBar, bar, [this, frame, w](USHORT id) {
        // A menu opened from the keyboard keeps the bar in its keyboard
        // mode, holding the keys; after a choice they belong to the client.
        w->client->setFocus(Qt::OtherFocusReason);
        InputEvent command;
        command.kind = InputEvent::Kind::Command;
        command.frame = frame;
        command.id = id;
        queue(command);
    });
    w->layOut();
}

void QtDevice::setIcon(HWND frame, const IconImage& icon)
{
    FrameWindow* w = window(frame);
    if (!w)
        return;
    const QIcon qicon(QPixmap::fromImage(imageOfIcon(icon)));
    w->setWindowIcon(qicon);
    // Also for the windows Qt opens by itself, such as a file dialog's
    // questions.
    QApplication::setWindowIcon(qicon);
}

void QtDevice::presentClient(HWND frame, const Surface& surface, const RECTL& dirty)
{
    if (FrameWindow* w = window(frame))
        w->client->present(surface, dirty);
}

void QtDevice::setCursor(HWND frame, bool exists, const RECTL& cell, bool visible)
{
    if (FrameWindow* w = window(frame))
        w->client->setCellCursor(exists, cell, visible);
}

// The shape asked for reaches Qt when the events next run, or before a load
// long enough to be seen (showAll). The wait pointer of a short load is gone
// again by then and costs nothing; set at once, it had Qt read the cursor
// theme's pictures of it (megabytes for an animated one) on the way to the
// first page.
void QtDevice::setPointer(PointerShape shape)
{
    waitWanted_ = shape == PointerShape::Wait;
    if (waitWanted_ != waitPointer_)
        pointerTimer_.start();
}

void QtDevice::applyPointer()
{
    pointerTimer_.stop();
    if (waitWanted_ == waitPointer_)
        return;
    waitPointer_ = waitWanted_;
    if (waitPointer_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtDevice::showAll()
{
    applyPointer();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDevice::beep(ULONG) { QApplication::beep(); }

// --- Boxes and dialogs ------------------------------------------------------

// The box's owner: the frame named, or else the newest frame (the program
// names its client, which the device does not know).
QWidget* QtDevice::ownerWidget(HWND owner) const
{
    if (FrameWindow* w = window(owner))
        return w;
    return frames_.empty() ? nullptr : frames_.rbegin()->second.get();
}

void QtDevice::openModal(QWidget* modal)
{
    if (QWidget* owner = modal->parentWidget())
        modal->setWindowIcon(owner->windowIcon());
    modal->setWindowModality(Qt::ApplicationModal);
    modal_ = modal;
    modal->show();
    modal->raise();
    modal->activateWindow();
}

void QtDevice::modalFinished(HWND owner, const InputEvent& answer)
{
    queue(answer);
    finishedModal_ = modal_;
    modal_ = nullptr;
    if (QWidget* w = ownerWidget(owner))
        w->activateWindow();
}

namespace {

QMessageBox::Icon iconOf(ULONG style)
{
    switch (style & 0x00F0) {
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    case MB_ICONHAND: return QMessageBox::Critical;
    default: return QMessageBox::NoIcon;
    }
}

struct BoxButtons {
    QMessageBox::StandardButton first;
    QMessageBox::StandardButton second;  // NoButton for a box with one
};

BoxButtons buttonsOf(ULONG style)
{
    switch (style & 0x000F) {
    case MB_OKCANCEL: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes, QMessageBox::No};
    default: return {QMessageBox::Ok, QMessageBox::NoButton};
    }
}

ULONG answerOf(QMessageBox::StandardButton button, const BoxButtons& buttons)
{
    switch (button) {
    case QMessageBox::Ok: return MBID_OK;
    case QMessageBox::Cancel: return MBID_CANCEL;
    case QMessageBox::Yes: return MBID_YES;
    case QMessageBox::No: return MBID_NO;
    default:
        // Closed without a button: as the box's way out.
        return answerOf(buttons.second != QMessageBox::NoButton ? buttons.second : buttons.first, buttons);
    }
}

}  // namespace

void QtDevice::beginMessageBox(const MessageBoxRequest& request)
{
    auto* box = new QMessageBox(ownerWidget(request.owner));
    box->setWindowTitle(fromProgramText(request.title));
    box->setTextFormat(Qt::PlainText);
    box->setText(fromProgramText(request.text));
    box->setIcon(iconOf(request.style));
    const BoxButtons buttons = buttonsOf(request.style);
    box->addButton(buttons.first);
    if (buttons.second != QMessageBox::NoButton)
        box->addButton(buttons.second);
    const bool secondIsDefault = (request.style & 0x0F00) == MB_DEFBUTTON2 && buttons.second != QMessageBox::NoButton;
    box->setDefaultButton(secondIsDefault ? buttons.second : buttons.first);

    const HWND owner = request.owner;
    QObject::connect(box, &QDialog::finished, box, [this, box, buttons, owner](int) {
        InputEvent answer;
        answer.kind = InputEvent::Kind::BoxAnswer;
        answer.frame = owner;
        answer.id = answerOf(box->standardButton(box->clickedButton()), buttons);
        modalFinished(owner, answer);
    });
    openModal(box);
}

void QtDevice::beginFontDialog(const FontDialogRequest& request)
{
    auto* dialog = new FontDialog(request, ownerWidget(request.owner));
    const HWND owner = request.owner;
    InputEvent answer;
    answer.kind = InputEvent::Kind::FontAnswer;
    answer.frame = owner;
    if (dialog->empty()) {
        // Nothing to offer: the dialog fails rather than showing an empty list.
        delete dialog;
        answer.id = 0;
        queue(answer);
        return;
    }
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, owner, answer](int result) mutable {
        answer.id = result == QDialog::Accepted ? DID_OK : DID_CANCEL;
        if (result == QDialog::Accepted)
            answer.font = dialog->choice();
        modalFinished(owner, answer);
    });
    openModal(dialog);
}

void QtDevice::beginFileDialog(const FileDialogRequest& request)
{
    auto* dialog = new FileDialog(request, ownerWidget(request.owner));
    const HWND owner = request.owner;
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, owner](int result) {
        InputEvent answer;
        answer.kind = InputEvent::Kind::FileAnswer;
        answer.frame = owner;
        if (result == QDialog::Accepted && !dialog->chosenPath().empty()) {
            answer.id = DID_OK;
            answer.text = dialog->chosenPath();
        } else {
            answer.id = DID_CANCEL;
        }
        modalFinished(owner, answer);
    });
    openModal(dialog);
}

// --- Dialogs from templates -------------------------------------------------

DialogWindow* QtDevice::dialogWindow(HWND dialog) const
{
    auto found = dialogs_.find(dialog);
    return found == dialogs_.end() ? nullptr : found->second.data();
}

DialogUnits QtDevice::dialogUnits() const { return dialogUnitsOf(QApplication::font("QDialog")); }

bool QtDevice::createDialog(const DialogRequest& request)
{
    auto* dialog = new DialogWindow(request, decoration(), [this](const InputEvent& event) { queue(event); },
                                    ownerWidget(request.owner));
    // The widget's own geometry, within the window manager's decoration:
    // moving a window places its decoration's corner instead.
    dialog->setGeometry(widgetGeometryOf(request.rect));
    dialogs_[request.dialog] = dialog;
    return true;
}

void QtDevice::setDialogText(HWND dialog, const std::string& title)
{
    if (DialogWindow* d = dialogWindow(dialog))
        d->setTitle(title);
}

void QtDevice::updateControl(HWND dialog, const DialogControl& control)
{
    if (DialogWindow* d = dialogWindow(dialog))
        d->update(control);
}

void QtDevice::showDialog(HWND dialog)
{
    if (DialogWindow* d = dialogWindow(dialog))
        openModal(d);
}

void QtDevice::showDialogModeless(HWND dialog)
{
    DialogWindow* d = dialogWindow(dialog);
    if (!d)
        return;
    if (QWidget* owner = d->parentWidget())
        d->setWindowIcon(owner->windowIcon());
    d->setWindowModality(Qt::NonModal);
    d->setAttribute(Qt::WA_ShowWithoutActivating);
    d->show();
    d->raise();
}

// The window system gives the keyboard back to the owner once the dialog
// the user was in goes.
void QtDevice::hideDialog(HWND dialog, ULONG)
{
    DialogWindow* d = dialogWindow(dialog);
    if (!d)
        return;
    if (modal_ == d)
        modal_ = nullptr;
    const bool active = d->isActiveWindow();
    d->hide();
    d->setWindowModality(Qt::NonModal);
    if (QWidget* owner = d->parentWidget(); owner && active)
        owner->activateWindow();
}

void QtDevice::placeDialog(HWND dialog, const FrameRect& rect)
{
    if (DialogWindow* d = dialogWindow(dialog))
        d->setGeometry(widgetGeometryOf(rect));
}

void QtDevice::focusControl(HWND dialog, HWND control)
{
    DialogWindow* d = dialogWindow(dialog);
    if (!d)
        return;
    d->raise();
    d->activateWindow();
    if (QWidget* widget = d->control(control))
        widget->setFocus(Qt::OtherFocusReason);
    else
        d->setFocus(Qt::OtherFocusReason);
}

void QtDevice::destroyDialog(HWND dialog, ULONG)
{
    QPointer<DialogWindow> d = dialogs_[dialog];
    dialogs_.erase(dialog);
    if (!d)
        return;
    QWidget* owner = d->parentWidget();
    if (modal_ == d)
        modal_ = nullptr;
    d->hide();
    d->deleteLater();
    if (owner)
        owner->activateWindow();
}

// --- Help -------------------------------------------------------------------

// One window per instance, made on the first request and kept until the
// instance ends. It is no child of the frame, so it is a window of its own
// beside the editor; closing it gives the keyboard back to the frame.
void QtDevice::showHelp(HWND instance, const HelpRequest& request)
{
    std::unique_ptr<HelpWindow>& window = helpWindows_[instance];
    const HWND owner = request.owner;
    if (!window)
        window = std::make_unique<HelpWindow>([this, owner] { activateFrame(owner); });
    window->showRequest(request);
}

void QtDevice::endHelp(HWND instance) { helpWindows_.erase(instance); }

// --- What a screen reader is told -------------------------------------------

bool QtDevice::screenReaderListens() const { return QAccessible::isActive(); }

void QtDevice::tellScreenReader(HWND frame, const AccessibleText& text, const AccessibleChanges& changes)
{
    if (FrameWindow* w = window(frame))
        w->client->tellScreenReader(text, changes);
}

// --- Events -----------------------------------------------------------------

void QtDevice::wake()
{
    QMetaObject::invokeMethod(&wakeTarget_, [this] { woken_ = true; }, Qt::QueuedConnection);
}

std::optional<InputEvent> QtDevice::nextEvent(bool wait)
{
    if (finishedModal_ && finishedModal_ != modal_)
        delete finishedModal_.data();
    if (queue_.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (wait && queue_.empty()) {
        for (auto& [handle, frame] : frames_)
            frame->client->release();
    }
    // With no window and no box left nothing can ever arrive.
    while (queue_.empty() && wait && !woken_ && (!frames_.empty() || modal_))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    woken_ = false;
    if (queue_.empty())
        return std::nullopt;
    InputEvent event = queue_.front();
    queue_.pop_front();
    return event;
}

}  // namespace pm::qt
