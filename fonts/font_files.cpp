// fontconfig, with a configuration of our own: which font files there are and
// what each holds.
#include "fonts/font_files.h"

#include "fonts/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

namespace pm::fonts {
namespace {

// The system's cache directory comes first so that a start reads the caches
// fc-cache already wrote instead of scanning the 600-odd files of the misc
// directory (two seconds) again.
std::string configuration()
{
    // The raw string is closed and reopened around the two directory constants, which go in as
    // plain XML text, so a path holding & or < would need escaping.
    return std::string(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>)") + BITMAP_FONT_DIRECTORY + R"(</dir>
  <dir>)" + OUTLINE_FONT_DIRECTORY + R"(</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <acceptfont>
      <pattern><patelt name="scalable"><bool>false</bool></patelt></pattern>
    </acceptfont>
  </selectfont>
</fontconfig>
)";
}

// Reads only the first value of a property and copies it, because the characters belong to the
// pattern; a missing property gives an empty string.
std::string patternString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch)
        return {};
    return reinterpret_cast<const char*>(value);
}

int patternInt(FcPattern* pattern, const char* object, int fallback)
{
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

// Byte 0 is left out, so a font need not cover it. The caller owns the set and destroys it.
FcCharSet* cp437CharSet()
{
    FcCharSet* set = FcCharSetCreate();
    for (int byte = 1; byte < 256; ++byte)
        FcCharSetAddChar(set, cp437ToUnicode(static_cast<unsigned char>(byte)));
    return set;
}

FontFile describe(FcPattern* pattern, const FcCharSet* cp437)
{
    FontFile file;
    file.path = patternString(pattern, FC_FILE);
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    file.baseName = file.path.substr(file.path.find_last_of('/') + 1);
    file.family = patternString(pattern, FC_FAMILY);
    file.foundry = patternString(pattern, FC_FOUNDRY);
    double pixels = 0;
    if (FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
        file.pixelSize = static_cast<int>(std::lround(pixels));
    file.weight = patternInt(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    file.width = patternInt(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    file.roman = patternInt(pattern, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN;
    // Spacing values are ordered: proportional 0, dual 90, mono 100, charcell 110. Mono and
    // charcell therefore pass, dual does not.
    file.monospaced = patternInt(pattern, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    FcBool scalable = FcFalse;
    file.scalable = FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
    FcCharSet* charset = nullptr;
    // One missing code point is enough to make this false. The charset still belongs to the
    // pattern and is not destroyed here.
    file.coversCp437 = FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch &&
                       FcCharSetIsSubset(cp437, charset);
    return file;
}

}  // namespace

std::vector<FontFile> listFontFiles()
{
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return {};
    std::vector<FontFile> files;
    const std::string text = configuration();
    // Parsing supplies the directories that building then scans, so the order matters; if either
    // fails, the list stays empty.
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) &&
        FcConfigBuildFonts(config)) {
        FcPattern* any = FcPatternCreate();
        // FcFontList returns only the properties named here. One that describe reads but this list
        // lacks would silently take its fallback. The nullptr ends the argument list.
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_FOUNDRY, FC_PIXEL_SIZE, FC_WEIGHT, FC_WIDTH,
                                                FC_SLANT, FC_SPACING, FC_SCALABLE, FC_CHARSET, nullptr);
        FcFontSet* set = FcFontList(config, any, objects);
        FcCharSet* cp437 = cp437CharSet();
        // The pattern without properties matches every font. Each entry is copied out before the
        // set is destroyed below.
        for (int i = 0; set != nullptr && i < set->nfont; ++i)
            files.push_back(describe(set->fonts[i], cp437));
        FcCharSetDestroy(cp437);
        if (set != nullptr)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(any);
    }
    // Reached after a failed load too, so the configuration is released on both paths.
    FcConfigDestroy(config);
    std::sort(files.begin(), files.end(), [](const FontFile& a, const FontFile& b) { return a.path < b.path; });
    return files;
}

}  // namespace pm::fonts
