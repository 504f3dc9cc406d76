// The one conversion between the layer's coordinates and Qt's inside a
// client: the layer counts y upward from the bottom edge, Qt downward from
// the top edge; `height` is the client's height. Right and top edges of a
// RECTL are exclusive.
#pragma once

#include "platform/device.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>

namespace pm::qt {

inline QRect qtRectInClient(const RECTL& rect, int height)
{
    return QRect(rect.xLeft, height - rect.yTop, rect.xRight - rect.xLeft, rect.yTop - rect.yBottom);
}

inline QPoint layerPointInClient(QPoint point, int height)
{
    return QPoint(point.x(), height - 1 - point.y());
}

// The screen the layer's frames are placed on.
inline QRect screenGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace pm::qt
