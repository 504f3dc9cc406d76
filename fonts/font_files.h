// The font files the catalogue draws from, as fontconfig describes them.
//
// The system's own configuration rejects bitmap fonts and substitutes
// families freely; ours lists just the two directories we draw from and
// accepts the bitmap fonts in them.
#pragma once

#include <string>
#include <vector>

namespace pm::fonts {

// Where the bitmap and the outline fonts are.
constexpr const char* BITMAP_FONT_DIRECTORY = "/usr/share/fonts/X11/misc";
constexpr const char* OUTLINE_FONT_DIRECTORY = "/usr/share/fonts/truetype/dejavu";

// What fontconfig says about one file.
struct FontFile {
    std::string path;
    std::string baseName;  // the file name without its directory
    std::string family;
    std::string foundry;
    int pixelSize = 0;  // bitmap files only
    int weight = 0;     // FC_WEIGHT_
    int width = 0;      // FC_WIDTH_
    bool roman = false;
    bool monospaced = false;
    bool scalable = false;
    bool coversCp437 = false;  // has a glyph for each byte 1 to 255
};

// Every font file in our directories, sorted by path so that the catalogue
// comes out the same on every run. Empty when fontconfig cannot start.
std::vector<FontFile> listFontFiles();

}  // namespace pm::fonts
