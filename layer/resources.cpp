// Finding resources by type and id, and turning menu and icon templates
// into what a device shows.
//
// The program's own module (NULLHANDLE) is its table programResources; the
// layer knows no other module.
#include "layer/layer.h"

#include <string>

namespace pm::layer {

const RESOURCE* findResource(HMODULE module, ULONG type, ULONG id)
{
    if (module == NULLHANDLE) {
        for (ULONG i = 0; i < programResources.count; ++i) {
            const RESOURCE& r = programResources.entries[i];
            if (r.type == type && r.id == id && r.data != nullptr)
                return &r;
        }
    }
    setError(PMERR_RESOURCE_NOT_FOUND,
             "no resource of type " + std::to_string(type) + " with id " + std::to_string(id));
    return nullptr;
}

std::vector<MenuItem> menuItemsOf(const MENUTEMPLATE& menu)
{
    std::vector<MenuItem> items;
    for (ULONG i = 0; i < menu.count; ++i) {
        const MENUITEMTEMPLATE& t = menu.items[i];
        MenuItem item;
        item.id = t.id;
        item.separator = (t.style & MIS_SEPARATOR) != 0;
        item.disabled = (t.attribute & MIA_DISABLED) != 0;
        item.checked = (t.attribute & MIA_CHECKED) != 0;
        if (!item.separator && t.text)
            item.text = t.text;
        if (t.style & MIS_SUBMENU)
            item.submenu = menuItemsOf(t.submenu);
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

bool maskBit(const ICONTEMPLATE& icon, int row, int x)
{
    const int bit = row * ICON_SIZE + x;
    return (icon.mask[bit / 8] >> (7 - bit % 8)) & 1;
}

}  // namespace

// An inverting pixel (AND 1, XOR 1) has no ARGB form; it is left
// transparent like the background it would invert.
IconImage iconImageOf(const ICONTEMPLATE& icon)
{
    IconImage image;
    image.width = ICON_SIZE;
    image.height = ICON_SIZE;
    image.hotspot = {icon.xHotspot, icon.yHotspot};
    image.pixels.resize(static_cast<std::size_t>(ICON_SIZE) * ICON_SIZE);
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            std::uint32_t& pixel = image.pixels[static_cast<std::size_t>(y * ICON_SIZE + x)];
            if (maskBit(icon, y, x)) {
                pixel = 0;
                continue;
            }
            const BYTE pair = icon.colours[(y * ICON_SIZE + x) / 2];
            const ICONRGB& c = icon.palette[x % 2 == 0 ? pair >> 4 : pair & 0x0F];
            pixel = 0xFF000000u | static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
                    c.blue;
        }
    }
    return image;
}

}  // namespace pm::layer
