/*
 * Lays out a frame's menu bar, client, scroll bar and status line by hand and turns window events
 * into device calls. Drops, close requests and activation are queued as InputEvents carrying the
 * frame's handle, while moves, resizes and state changes only start a timer, whose timeout calls
 * the device's frameSettled. The request functions keep what was last asked of the window system,
 * so the current geometry can be told from a late answer.
 */
#include "devices/qt/frame_window.h"

#include "devices/qt/client_widget.h"
#include "devices/qt/file_names.h"
#include "devices/qt/frame_controls.h"
#include "devices/qt/qt_device.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace pm::qt {

namespace {

// The path of the one local file (not a folder) a drag carries, as the
// bytes its address escapes; nothing for anything else.
std::optional<std::string> droppedFile(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1)
        return std::nullopt;
    std::optional<std::string> path = localFileBytes(urls.front());
    struct stat info;
    // Only a path known to be a folder is refused here; one that stat fails on is still returned.
    if (!path || (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return std::nullopt;
    return path;
}

}  // namespace

FrameWindow::FrameWindow(QtDevice& device, HWND frame) : device_(device), handle(frame)
{
    client = new ClientWidget(device, frame, this);
    // Focus given to the window itself lands on the client.
    setFocusProxy(client);
    client->setFocus();
    setAcceptDrops(true);
    settle.setSingleShot(true);
    settle.setInterval(SETTLE_MS);
    QObject::connect(&settle, &QTimer::timeout, this, [this] { device_.frameSettled(*this); });
}

// Taken from the size hint because the bar's actual height is whatever layOut last gave it.
int FrameWindow::menuHeight() const { return menuBar ? menuBar->sizeHint().height() : 0; }

void FrameWindow::layOut()
{
    const int menu = menuHeight();
    const int status = statusLine ? statusLineHeight() : 0;
    const int scroll = scrollBar ? scrollBarWidth() : 0;
    // With height 600, menu 24 and status 20, the middle is 556 and the status line starts at 580;
    // a window too short gives 0, not a negative height.
    const int middle = std::max(0, height() - menu - status);
    if (menuBar)
        menuBar->setGeometry(0, 0, width(), menu);
    client->setGeometry(0, menu, std::max(0, width() - scroll), middle);
    if (scrollBar)
        scrollBar->setGeometry(std::max(0, width() - scroll), menu, scroll, middle);
    if (statusLine)
        statusLine->setGeometry(0, menu + middle, width(), status);
}

void FrameWindow::asked(FrameState state, const QRect& geometry)
{
    std::erase_if(earlier, [](const Request& r) { return r.age.hasExpired(REQUEST_MS); });
    // Only normal requests are kept, since showsEarlierRequest compares nothing but normal
    // geometry.
    if (request && request->state == FrameState::Normal)
        earlier.push_back(*request);
    request = Request{state, geometry, {}};
    request->age.start();
}

// Call only while a request is set, as it is dereferenced unchecked. Geometry counts only for a
// normal frame.
bool FrameWindow::hasRequested() const
{
    return state() == request->state && (request->state != FrameState::Normal || geometry() == request->geometry);
}

bool FrameWindow::showsEarlierRequest() const
{
    // Age is tested again because expired entries are removed only at the next asked().
    return state() == FrameState::Normal && std::any_of(earlier.begin(), earlier.end(), [this](const Request& r) {
               return r.geometry == geometry() && !r.age.hasExpired(REQUEST_MS);
           });
}

FrameState FrameWindow::state() const
{
    // Tested first, since a minimized window can also carry the maximized flag.
    if (isMinimized())
        return FrameState::Minimized;
    return isMaximized() ? FrameState::Maximized : FrameState::Normal;
}

void FrameWindow::resizeEvent(QResizeEvent*)
{
    layOut();
    geometryChanged();
}

void FrameWindow::moveEvent(QMoveEvent*) { geometryChanged(); }

void FrameWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        geometryChanged();
    QWidget::changeEvent(event);
}

void FrameWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFile(*event->mimeData()))
        event->acceptProposedAction();
}

void FrameWindow::dropEvent(QDropEvent* event)
{
    std::optional<std::string> path = droppedFile(*event->mimeData());
    if (!path)
        return;
    event->acceptProposedAction();
    InputEvent drop;
    drop.kind = InputEvent::Kind::FileDropped;
    drop.frame = handle;
    drop.text = std::move(*path);
    device_.queue(drop);
}

void FrameWindow::closeEvent(QCloseEvent* event)
{
    // An accepted close would make Qt hide the window at once.
    event->ignore();
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    close.frame = handle;
    device_.queue(close);
}

bool FrameWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        InputEvent focus;
        focus.kind = InputEvent::Kind::Focus;
        focus.frame = handle;
        focus.on = event->type() == QEvent::WindowActivate;
        device_.queue(focus);
    }
    return QWidget::event(event);
}

void FrameWindow::geometryChanged()
{
    // Each start begins the wait again: changes at 0, 10 and 30 ms give one timeout at about 70
    // ms.
    if (isVisible())
        settle.start();
}

}  // namespace pm::qt
