#include "devices/qt/client_widget.h"

#include "devices/qt/coordinates.h"
#include "devices/qt/keys.h"
#include "devices/qt/qt_device.h"
#include "devices/qt/surface_image.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QWheelEvent>

namespace pm::qt {

ClientWidget::ClientWidget(QtDevice& device, HWND frame, QWidget* parent)
    : QWidget(parent), device_(device), frame_(frame)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        cursorOn_ = !cursorOn_;
        update(cursorRect());
    });
}

void ClientWidget::holdUntilPresent()
{
    if (updatesEnabled())
        setUpdatesEnabled(false);
}

void ClientWidget::release()
{
    if (!updatesEnabled())
        setUpdatesEnabled(true);
}

void ClientWidget::present(const Surface& surface, const RECTL& dirty)
{
    release();
    surface_ = &surface;
    if (image_.width() != surface.width || image_.height() != surface.height) {
        update();
        return;
    }
    const QRect area = qtRectInClient(dirty, surface.height) & image_.rect();
    unsynced_ += area;
    update(area);
}

void ClientWidget::setCellCursor(bool exists, const RECTL& cell, bool visible)
{
    update(cursorRect());
    cursorExists_ = exists;
    cursorCell_ = cell;
    cursorVisible_ = visible;
    // A moved or newly shown cursor starts in its inverted phase, so
    // that it is seen at once where it went.
    cursorOn_ = true;
    const int flashTime = QApplication::cursorFlashTime();
    if (exists && visible && flashTime > 0)
        flashTimer_.start(flashTime / 2);
    else
        flashTimer_.stop();
    update(cursorRect());
}

bool ClientWidget::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (opensMenu(*static_cast<QKeyEvent*>(event)))
            return true;
        // Every key goes to the program, Tab and Backtab included, which
        // a widget would otherwise take for moving the focus.
        const bool release = event->type() == QEvent::KeyRelease;
        if (auto key = translateKey(*static_cast<QKeyEvent*>(event), release, frame_))
            device_.queue(*key);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ClientWidget::paintEvent(QPaintEvent* event)
{
    syncImage();
    QPainter painter(this);
    const QRect area = event->rect();
    // White only where the program's picture does not reach.
    for (const QRect& uncovered : QRegion(area).subtracted(image_.rect()))
        painter.fillRect(uncovered, Qt::white);
    painter.drawImage(area.topLeft(), image_, area);
    if (cursorExists_ && cursorVisible_ && cursorOn_) {
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(cursorRect() & area, Qt::black);
    }
}

void ClientWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        queuePointer(InputEvent::Kind::Button1Down, *event);
}

// Qt keeps giving the widget the pointer while a button is held, wherever
// it goes: the layer hands what happens outside the client to a capture.
void ClientWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        queuePointer(InputEvent::Kind::Button1Up, *event);
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event) { queuePointer(InputEvent::Kind::MouseMove, *event); }

void ClientWidget::wheelEvent(QWheelEvent* event)
{
    wheelTurn_ += event->angleDelta().y();
    const int notches = wheelTurn_ / QWheelEvent::DefaultDeltasPerStep;
    wheelTurn_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) {
        InputEvent wheel;
        wheel.kind = InputEvent::Kind::Wheel;
        wheel.frame = frame_;
        wheel.y = notches;
        device_.queue(wheel);
    }
    event->accept();
}

void ClientWidget::syncImage()
{
    if (!surface_)
        return;
    if (image_.width() != surface_->width || image_.height() != surface_->height) {
        image_ = imageOfSurface(*surface_);
    } else {
        for (const QRect& area : unsynced_)
            copySurface(*surface_, image_, area);
    }
    unsynced_ = {};
}

bool ClientWidget::opensMenu(const QKeyEvent& key)
{
    auto* bar = window()->findChild<QMenuBar*>();
    if (key.key() != Qt::Key_F10 || key.modifiers() != Qt::NoModifier || !bar || bar->actions().isEmpty())
        return false;
    if (key.type() == QEvent::KeyPress)
        bar->setActiveAction(bar->actions().front());
    return true;
}

QRect ClientWidget::cursorRect() const
{
    return cursorExists_ ? qtRectInClient(cursorCell_, clientHeight()) : QRect();
}

void ClientWidget::queuePointer(InputEvent::Kind kind, const QMouseEvent& event)
{
    InputEvent pointer;
    pointer.kind = kind;
    pointer.frame = frame_;
    QPoint point = layerPointInClient(event.position().toPoint(), clientHeight());
    pointer.x = point.x();
    pointer.y = point.y();
    const Qt::KeyboardModifiers held = event.modifiers();
    pointer.fs = static_cast<USHORT>((held & Qt::ShiftModifier ? KC_SHIFT : 0) |
                                     (held & Qt::ControlModifier ? KC_CTRL : 0) | (held & Qt::AltModifier ? KC_ALT : 0));
    device_.queue(pointer);
}

}  // namespace pm::qt
