// FreeType: font files read once into memory, faces sized, glyphs copied out.
#include "fonts/freetype.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace pm::fonts {
namespace {

// The library, made on first use and kept for the whole run.
FT_Library freetype()
{
    static FT_Library library = [] {
        FT_Library created = nullptr;
        return FT_Init_FreeType(&created) == 0 ? created : nullptr;
    }();
    return library;
}

// The whole file, unpacked if it is gzip-compressed (gzread passes other
// files through). FreeType reading a .pcf.gz itself inflates the stream
// anew for every glyph, which is what made loading slow.
std::vector<unsigned char> readUnpacked(const std::string& path)
{
    std::vector<unsigned char> bytes;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr)
        return bytes;
    std::array<unsigned char, 65536> chunk{};
    for (;;) {
        const int got = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got <= 0) {
            if (got < 0)
                bytes.clear();
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    gzclose(in);
    return bytes;
}

struct OpenFile {
    std::vector<unsigned char> bytes;  // FreeType reads the face from here
    FT_Face face = nullptr;
};

}  // namespace

// Opens each file once; the face stays open for the whole run. Null when the
// file cannot be read or is no font.
FT_Face openFace(const std::string& path)
{
    static std::map<std::string, std::unique_ptr<OpenFile>> files;
    auto found = files.find(path);
    if (found != files.end())
        return found->second->face;
    auto file = std::make_unique<OpenFile>();
    file->bytes = readUnpacked(path);
    if (!file->bytes.empty() && freetype() != nullptr &&
        FT_New_Memory_Face(freetype(), file->bytes.data(), static_cast<FT_Long>(file->bytes.size()), 0, &file->face) != 0)
        file->face = nullptr;
    FT_Face face = file->face;
    files.emplace(path, std::move(file));
    return face;
}

FT_Face sizedFace(const std::string& path, int pixels)
{
    FT_Face face = openFace(path);
    if (face == nullptr)
        return nullptr;
    if (face->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face))
        FT_Select_Size(face, 0);
    else
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    return face;
}

Glyph copyGlyph(FT_GlyphSlot slot)
{
    Glyph glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width * glyph.rows));
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            std::uint8_t value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                value = static_cast<std::uint8_t>(row[x] * 255 / std::max(1, bitmap.num_grays - 1));
            glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = value;
        }
    }
    return glyph;
}

}  // namespace pm::fonts
