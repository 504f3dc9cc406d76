// What tests read back from the fonts module, beside what fonts.h offers
// everyone.
#pragma once

#include "fonts/fonts.h"
#include "platform/device.h"
#include "platform/pm.h"

#include <cstdint>

namespace pm::inspect {

// What Font::drawText draws, with every glyph drawn pixel by pixel instead
// of glyphs of full ink a row at a time: the pixels tests hold the fast way
// to. `font` is one the catalogue handed out.
void drawTextPixelByPixel(const Font& font, Surface& surface, int x, int baselineRow, const unsigned char* bytes,
                          int count, std::uint32_t color, const RECTL& clip, USHORT selection);

}  // namespace pm::inspect
