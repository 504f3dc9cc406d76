// What an X window manager puts around a top-level window, asked of it
// before the window is first shown.
//
// Qt learns a window's frame only once the window is on the screen, and a
// frame placed before that would be placed without its decoration. The
// window manager can tell it sooner (_NET_REQUEST_FRAME_EXTENTS): a window
// put where the program stored it then comes back exactly there.
#pragma once

#include <QWidget>

#include <optional>

namespace pm::qt {

// Pixels the window manager adds on each side of the window.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The window's extents before it is shown: none at all on an X server
// without a window manager, the window manager's answer otherwise (waited
// for a moment). Nothing when the display is not an X display, or its window
// manager does not answer such a request: the frame is then measured once it
// is shown.
std::optional<FrameExtents> frameExtentsBeforeShowing(QWidget& window);

// Puts a shown window at `geometry` (Qt's, without the decoration). Qt
// leaves out a request for the geometry it last heard of, but what it heard
// may be the window manager's answer to an earlier request, the next answer
// still to come: such a request is then sent to the X server directly.
void setWindowGeometry(QWidget& window, const QRect& geometry);

}  // namespace pm::qt
