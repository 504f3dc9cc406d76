// The Qt device's frame controls (scroll bar, status line, menu item states)
// and the clipboard. The widgets are in frame_controls.cpp, the clipboard's
// forms in clipboard.cpp.
#include "devices/qt/qt_device.h"

#include "devices/qt/client_widget.h"
#include "devices/qt/clipboard.h"
#include "devices/qt/frame_controls.h"
#include "devices/qt/frame_window.h"
#include "devices/qt/menu_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QStatusBar>
#include <QWheelEvent>

namespace pm::qt {

namespace {

QClipboard& systemClipboard() { return *QGuiApplication::clipboard(); }

}  // namespace

void QtDevice::setScrollBar(HWND frame, const ScrollBarState& state)
{
    FrameWindow* w = window(frame);
    if (!w)
        return;
    if (!w->scrollBar) {
        const auto report = [this, frame](USHORT command, SHORT position) {
            InputEvent scroll;
            scroll.kind = InputEvent::Kind::Scroll;
            scroll.frame = frame;
            scroll.id = command;
            scroll.y = position;
            queue(scroll);
        };
        // The wheel turns the view, over the bar as over the client.
        const auto wheel = [w](QWheelEvent* event) { QApplication::sendEvent(w->client, event); };
        w->scrollBar = new FrameScrollBar(report, wheel, w);
        w->scrollBar->show();
        w->layOut();
    }
    w->scrollBar->setState(state);
}

void QtDevice::setStatusLine(HWND frame, const std::vector<StatusField>& fields)
{
    FrameWindow* w = window(frame);
    if (!w)
        return;
    if (!w->statusLine) {
        w->statusLine = makeStatusLine(w);
        w->statusLine->show();
        w->layOut();
    }
    setStatusFields(*w->statusLine, fields);
}

void QtDevice::setStatusText(HWND frame, USHORT field, const std::string& text)
{
    if (FrameWindow* w = window(frame); w && w->statusLine)
        qt::setStatusText(*w->statusLine, field, text);
}

void QtDevice::setMenuItemState(HWND frame, USHORT id, bool checked, bool disabled)
{
    if (FrameWindow* w = window(frame); w && w->menuBar)
        qt::setMenuItemState(*w->menuBar, id, checked, disabled);
}

// --- Clipboard --------------------------------------------------------------

void QtDevice::offerClipboard(const ClipboardOffer& offer)
{
    if (offer.types.empty()) {
        offered_ = false;
        offeredData_ = nullptr;
        systemClipboard().clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new OfferedMimeData(offer);
    offeredData_ = data;
    offered_ = true;
    systemClipboard().setMimeData(data, QClipboard::Clipboard);
}

std::vector<std::string> QtDevice::clipboardTypes()
{
    const QMimeData* data = systemClipboard().mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    std::vector<std::string> types;
    for (const QString& type : data->formats())
        types.push_back(type.toStdString());
    if (data->hasText() && std::find(types.begin(), types.end(), "text/plain") == types.end())
        types.emplace_back("text/plain");
    return types;
}

std::optional<std::string> QtDevice::clipboardData(const std::string& type)
{
    const QMimeData* data = systemClipboard().mimeData(QClipboard::Clipboard);
    if (!data)
        return std::nullopt;
    if (type == "text/plain") {
        if (!data->hasText())
            return std::nullopt;
        return clipboardBytes(data->text());
    }
    const QString qtype = QString::fromStdString(type);
    if (!data->hasFormat(qtype))
        return std::nullopt;
    const QByteArray bytes = data->data(qtype);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Qt says the clipboard changed also when the program's own offer goes on
// it; the offer is gone only when the clipboard holds something else.
void QtDevice::watchClipboard()
{
    QObject::connect(&systemClipboard(), &QClipboard::changed, qApp, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard || !offered_ ||
            systemClipboard().mimeData(QClipboard::Clipboard) == offeredData_.data())
            return;
        offered_ = false;
        InputEvent taken;
        taken.kind = InputEvent::Kind::ClipboardTaken;
        queue(taken);
    });
}

// The offer renders through the layer, which is gone once the device is: a
// clipboard manager asking for it as the program ends would get nothing.
void QtDevice::forgetClipboard()
{
    if (offered_ && systemClipboard().mimeData(QClipboard::Clipboard) == offeredData_.data())
        systemClipboard().clear(QClipboard::Clipboard);
    offered_ = false;
}

}  // namespace pm::qt
