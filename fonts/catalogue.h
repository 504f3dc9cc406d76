// The catalogue: the faces the fonts module offers, their sizes and the files
// behind each size, made once from the font files found.
#pragma once

#include "fonts/fonts.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::fonts {

constexpr const char* DEFAULT_FACE = "System Monospaced";
// The face an unknown face name falls back to, as a window system falls
// back to its default proportional font.
constexpr const char* FALLBACK_FACE = "DejaVu Sans";
// The default face is Terminus at this size.
constexpr int DEFAULT_PIXEL_SIZE = 16;

// Sizes offered for the outline faces; any other size up to the largest is
// drawn as asked. The bound keeps 256 cached glyphs to a few megabytes.
constexpr std::array<int, 10> OUTLINE_POINT_SIZES = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24};
constexpr int LARGEST_OUTLINE_POINTS = 96;

// One size of a face: the file that draws it, and its bold file if any. A
// bold file that lacks some glyphs of code page 437 takes the missing ones
// from the regular file of the same cell, drawn twice.
struct FaceSize {
    int points = 0;
    int pixels = 0;
    std::string regular;
    std::string bold;
    bool boldComplete = false;
};

struct Face {
    CatalogueFace info;
    // Bitmap faces: one entry per point size, ascending. Outline faces: one
    // entry whose files serve every size.
    std::vector<FaceSize> sizes;
};

struct Catalogue {
    std::vector<Face> faces;
    std::vector<CatalogueFace> listing;
    std::optional<MissingFont> missing;
};

// Made on first use, from the files fontconfig lists; it never changes.
const Catalogue& catalogue();
// The face of that name, compared without regard to case; null for none.
const Face* findFace(std::string_view name);
// The face that stands in for an unknown name: the fallback face, else the
// default one, else any; null when the catalogue is empty.
const Face* fallbackFace();
// The face's place in the catalogue.
std::size_t faceIndexOf(const Face* face);

}  // namespace pm::fonts
