// Font files opened with FreeType, each read (and unpacked) once, and glyphs
// copied out of them.
#pragma once

#include "fonts/glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace pm::fonts {

// The face of a file set to draw at `pixels` (a bitmap file has its one
// size); null when the file cannot be opened. Faces stay open for the whole
// run. Callers hold the fonts' lock (resolve.cpp).
FT_Face sizedFace(const std::string& path, int pixels);
// The face of a file as it was last sized.
FT_Face openFace(const std::string& path);
// The glyph FreeType rendered into `slot`, as coverage values.
Glyph copyGlyph(FT_GlyphSlot slot);

}  // namespace pm::fonts
