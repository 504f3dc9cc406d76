// The layer's pixel surfaces as Qt images.
#pragma once

#include "platform/device.h"

#include <QImage>
#include <QRect>

namespace pm::qt {

// Copies `area` (surface rows, top-down) of the surface into an image of the
// same size, made opaque: the surface leaves the top byte of each pixel 0,
// while Qt's RGB32 expects 0xFF there.
void copySurface(const Surface& surface, QImage& image, const QRect& area);

// A new image holding the whole surface.
QImage imageOfSurface(const Surface& surface);

// An icon's pixels with their transparency.
QImage imageOfIcon(const IconImage& icon);

}  // namespace pm::qt
