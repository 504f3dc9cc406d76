// Points and pixels: the catalogue measures sizes at 120 dots per inch.
#pragma once

#include "platform/pm.h"

namespace pm::fonts {

constexpr int kDotsPerInch = 120;
constexpr SHORT kBitmapResolution = kDotsPerInch;
// Outline fonts report this resolution; it is how a program tells them from
// bitmap fonts.
constexpr SHORT kOutlineResolution = 1000;

constexpr int pixelsToPoints(int pixels)
{
    return (pixels * 72 + kDotsPerInch / 2) / kDotsPerInch;
}

constexpr int pointsToPixels(int points)
{
    return (points * kDotsPerInch + 36) / 72;
}

}  // namespace pm::fonts
