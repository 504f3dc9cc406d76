// The program's icon: a page of hexadecimal digits with the cell cursor
// on one of them, drawn below as it is seen.
#include "resources/resources.h"

namespace {

// One character a pixel: a blank lets the background through, every other
// character is the colour of its place in ICON_PALETTE_KEYS.
constexpr const char* PICTURE[ICON_SIZE] = {
    "                                ",
    "    KKKKKKKKKKKKKKKK            ",
    "    KWWWWWWWWWWWWWWKK           ",
    "    KWWWWWWWWWWWWWWKgK          ",
    "    KWWWWWWWWWWWWWWKggK         ",
    "    KWWWWWWWWWWWWWWKgggK        ",
    "    KWWWWWWWWWWWWWWKggggK       ",
    "    KWWWWWWWWWWWWWWKgggggK      ",
    "    KWWWWWWWWWWWWWWKKKKKKKK     ",
    "    KWWWWWWWWWWWWWWWWWWWWWKG    ",
    "    KWWbbbWbbbWWWbWWbbbWWWKG    ",
    "    KWWWWbWbWWWWbWbWbWbWWWKG    ",
    "    KWWWbbWbbWWWbbbWbWbWWWKG    ",
    "    KWWWWbWbWWWWbWbWbWbWWWKG    ",
    "    KWWbbbWbWWWWbWbWbbbWWWKG    ",
    "    KWWWWWWWWWWWWWWWWWWWWWKG    ",
    "    KWWWWWWWWWWWWWWWWWWWWWKG    ",
    "    KWWWbbWbbbWWbbbWbbbWWWKG    ",
    "    KWWbWWWWWbWWbWWWbWWWWWKG    ",
    "    KWWbWWWWWbWWbbbWbbWWWWKG    ",
    "    KWWbWWWWbWWWWWbWbWWWWWKG    ",
    "    KWWWbbWWbWWWbbbWbbbWWWKG    ",
    "    KWWWWWWWWWWWWWWWWWWWWWKG    ",
    "    KWWWWWWWWWWRRRRRWWWWWWKG    ",
    "    KWWWbWWbbWWRWWWRbWbWWWKG    ",
    "    KWWbbWWbWbWRWRWRbWbWWWKG    ",
    "    KWWWbWWbWbWRWWWRbbbWWWKG    ",
    "    KWWWbWWbWbWRWRWRWWbWWWKG    ",
    "    KWWbbbWbbWWRWWWRWWbWWWKG    ",
    "    KWWWWWWWWWWRRRRRWWWWWWKG    ",
    "    KKKKKKKKKKKKKKKKKKKKKKKG    ",
    "     GGGGGGGGGGGGGGGGGGGGGGG    ",
};

// The sixteen colours of the palette, in the order of ICON_PALETTE_KEYS.
constexpr ICONRGB PALETTE[16] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0},   {192, 192, 192}, {128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
    {204, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

constexpr int paletteIndex(char key)
{
    for (int i = 0; i < 16; ++i) {
        if (ICON_PALETTE_KEYS[i] == key)
            return i;
    }
    throw "a character of the picture is no colour of the palette";
}

constexpr void setMaskBit(ICONTEMPLATE& icon, int bit)
{
    icon.mask[bit / 8] = static_cast<BYTE>(icon.mask[bit / 8] | (0x80 >> (bit % 8)));
}

// The picture as the icon's bitmaps: the colour of each pixel, and the AND
// mask set where the background shows. The XOR mask stays clear: nothing of
// the background is inverted.
constexpr ICONTEMPLATE iconOf(const char* const (&picture)[ICON_SIZE])
{
    ICONTEMPLATE icon{};
    icon.xHotspot = ICON_SIZE / 2;
    icon.yHotspot = ICON_SIZE / 2;
    for (int i = 0; i < 16; ++i)
        icon.palette[i] = PALETTE[i];
    for (int y = 0; y < ICON_SIZE; ++y) {
        if (picture[y][ICON_SIZE] != '\0')
            throw "every row of the picture is 32 pixels wide";
        for (int x = 0; x < ICON_SIZE; ++x) {
            const int pixel = y * ICON_SIZE + x;
            if (picture[y][x] == '\0')
                throw "every row of the picture is 32 pixels wide";
            if (picture[y][x] == ' ') {
                setMaskBit(icon, pixel);
                continue;
            }
            const int colour = paletteIndex(picture[y][x]);
            BYTE& pair = icon.colours[pixel / 2];
            pair = static_cast<BYTE>(pair | (x % 2 == 0 ? colour << 4 : colour));
        }
    }
    return icon;
}

}  // namespace

constexpr ICONTEMPLATE programIcon = iconOf(PICTURE);
