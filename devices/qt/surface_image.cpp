/*
 * Turns 32-bit surface and icon pixels into QImages one row at a time, indexing the source by y
 * times width and asking Qt for the address of each target row.
 */
#include "devices/qt/surface_image.h"

#include <algorithm>

namespace pm::qt {

void copySurface(const Surface& surface, QImage& image, const QRect& area)
{
    // Clipped to both surface and image, so an oversized area cannot reach outside either. With no
    // overlap the rectangle is empty, its bottom lies above its top and the loop does not run.
    QRect rows = area & QRect(0, 0, surface.width, surface.height) & image.rect();
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const std::uint32_t* source = surface.pixels.data() + static_cast<std::size_t>(y) * surface.width;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = rows.left(); x <= rows.right(); ++x)
            target[x] = source[x] | 0xFF000000u;
    }
}

QImage imageOfSurface(const Surface& surface)
{
    if (surface.width <= 0 || surface.height <= 0)
        return {};
    QImage image(surface.width, surface.height, QImage::Format_RGB32);
    copySurface(surface, image, image.rect());
    return image;
}

QImage imageOfIcon(const IconImage& icon)
{
    if (icon.width <= 0 || icon.height <= 0)
        return {};
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        std::copy_n(&icon.pixels[static_cast<std::size_t>(y * icon.width)], icon.width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

}  // namespace pm::qt
