/*
 * Talks to the X server over Qt's own xcb connection to learn a window's frame early and to place
 * a shown window. frameExtentsBeforeShowing finds the root window, checks that a window manager
 * runs and supports the request, sends it, then polls a property until four values appear or the
 * wait ends. setWindowGeometry leaves the work to Qt unless Qt already believes the window is
 * there.
 */
#include "devices/qt/window_manager.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace pm::qt {
namespace {

// Long enough for a window manager busy with other windows; one that has not
// answered by then is not going to.
constexpr auto ANSWER_WAIT = std::chrono::milliseconds(1000);
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);

// xcb hands out replies allocated with malloc, so they are released with free. A failed request
// gives a null reply, which the callers test.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window's property of the given type; empty when it
// has none.
std::vector<uint32_t> values32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                               xcb_atom_t type)
{
    // Reads at most 1024 units of 32 bits, 4096 bytes; what a longer property holds beyond that is
    // not seen.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length comes in bytes: four extents are 16 bytes and give four values.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// A window manager that follows the desktop conventions names a window of
// its own on the root window, and that window names itself.
bool windowManagerRunning(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = atomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> onRoot = values32(connection, root, check, XCB_ATOM_WINDOW);
    if (onRoot.size() != 1)
        return false;
    // A property left on the root by a window manager that has gone names a window that no longer
    // exists or does not name itself, and then counts as none running.
    const std::vector<uint32_t> onItself = values32(connection, onRoot.front(), check, XCB_ATOM_WINDOW);
    return onItself.size() == 1 && onItself.front() == onRoot.front();
}

bool supports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t feature)
{
    const std::vector<uint32_t> supported =
        values32(connection, root, atomNamed(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
}

void requestExtents(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t request)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Sent to the root with these two masks, the message reaches the window manager, which selects
    // those events there.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

void setWindowGeometry(QWidget& window, const QRect& geometry)
{
    xcb_connection_t* connection = x11Connection();
    // Qt takes the request when the geometry differs from its own, the window is hidden or there
    // is no X connection. Only a shown window already at this geometry in Qt's eyes goes past it.
    if (window.geometry() != geometry || !window.isVisible() || !connection) {
        window.setGeometry(geometry);
        return;
    }
    // A negative x or y keeps its bits in the cast, and the server reads them as signed: -8 goes
    // out as 0xFFFFFFF8.
    const uint32_t values[] = {static_cast<uint32_t>(geometry.x()), static_cast<uint32_t>(geometry.y()),
                               static_cast<uint32_t>(geometry.width()), static_cast<uint32_t>(geometry.height())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection);
}

std::optional<FrameExtents> frameExtentsBeforeShowing(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());  // makes the window, unshown
    const xcb_window_t root = rootOf(connection, id);
    if (root == XCB_WINDOW_NONE)
        return std::nullopt;
    // Zero extents are a definite answer, unlike nullopt, which leaves the frame to be measured
    // later.
    if (!windowManagerRunning(connection, root))
        return FrameExtents{};
    const xcb_atom_t request = atomNamed(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!supports(connection, root, request))
        return std::nullopt;

    const xcb_atom_t extents = atomNamed(connection, "_NET_FRAME_EXTENTS");
    requestExtents(connection, root, id, request);
    const auto deadline = std::chrono::steady_clock::now() + ANSWER_WAIT;
    // Tries at least once, and takes extents already set on the window as the answer. Reads are 5
    // ms apart plus the round trip, so at most about 200 fit in the wait.
    do {
        const std::vector<uint32_t> v = values32(connection, id, extents, XCB_ATOM_CARDINAL);
        if (v.size() == 4)
            return FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                static_cast<int>(v[3])};
        std::this_thread::sleep_for(POLL_INTERVAL);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace pm::qt
