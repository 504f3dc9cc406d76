// The top-level widget of a frame: it holds the menu bar, if the frame has
// one, below it the client with the scroll bar on its right and the status
// line under both, each if the frame has it; the window manager's
// decoration is the rest of what the frame adds. It reports the user's moves, sizes, state changes,
// drops, closes and activation to the device.
#pragma once

#include "platform/device.h"

#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QMenuBar;
class QStatusBar;

namespace pm::qt {

class ClientWidget;
class FrameScrollBar;
class QtDevice;

// How long the window system may take to give a frame what was asked.
constexpr int REQUEST_MS = 500;

class FrameWindow : public QWidget {
public:
    FrameWindow(QtDevice& device, HWND frame);

    QtDevice& device_;
    const HWND handle;
    ClientWidget* client = nullptr;
    QMenuBar* menuBar = nullptr;
    FrameScrollBar* scrollBar = nullptr;
    QStatusBar* statusLine = nullptr;

    int menuHeight() const;
    void layOut();

    // What the layer knows: the state, the rectangle the frame has or
    // returns to, and the rectangle last reported while maximized.
    FrameState knownState = FrameState::Normal;
    FrameRect knownNormal;
    FrameRect knownMaximized;

    // The geometry last asked of the window system, until the window has
    // it. The window manager answers a request later, and whatever it
    // reports meanwhile is about earlier requests: only a window that does
    // not get what was asked within REQUEST_MS is reported as it is. Nor
    // is a window reported that shows a geometry asked for earlier, within
    // REQUEST_MS of asking: it is the late answer to that request, and the
    // answer to the last one is still to come.
    struct Request {
        FrameState state = FrameState::Normal;
        QRect geometry;  // for a normal frame
        QElapsedTimer age;
    };
    std::optional<Request> request;
    std::vector<Request> earlier;

    // Geometry and state changes come in bursts (a maximize is a new state
    // and a new size, in either order); the layer hears of them once the
    // burst is over.
    QTimer settle;

    void asked(FrameState state, const QRect& geometry);
    bool hasRequested() const;
    bool showsEarlierRequest() const;
    FrameState state() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void changeEvent(QEvent* event) override;
    // One file dropped anywhere on the window is opened; anything else is
    // refused while it is dragged over.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The program decides whether the window closes.
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int SETTLE_MS = 40;

    void geometryChanged();
};

}  // namespace pm::qt
