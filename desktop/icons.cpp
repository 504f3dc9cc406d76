// quarnix-icons: the program's icon as the PNG files of the desktop's icon
// theme, a tool of the build.
//
//   quarnix-icons FOLDER     writes FOLDER/NxN/apps/quarnix.png for N = 16,
//                            32, 48, 64 and 128
//
// 32 is the program's icon resource, a picture of whole pixels; 64 and 128
// repeat each of its pixels, so they stay as sharp. 16 and 48 are pictures
// of their own, drawn below in the resource's colours: the 32 pixel picture
// halved blurs its one-pixel digits into grey, and centred on 48 pixels it
// looks half the size of the icons beside it.
#include "layer/layer.h"
#include "resources/resources.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A square picture of size * size pixels, each packed as 0xAARRGGBB with the alpha in the top
// byte. Whoever builds one must fill argb to that length, as at() and the PNG writer count on it.
struct Picture {
    int size = 0;
    std::vector<std::uint32_t> argb;  // rows top-down
    // No bounds are checked, so x and y must lie in 0 to size - 1. In a picture of 48, x = 3 and y
    // = 2 read entry 2 * 48 + 3 = 99.
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * size + x)]; }
};

// The page of digits with the cursor on one of them, for 48 and for 16
// pixels: digits of five by seven pixels, and at 16 a dash for each digit.
constexpr const char* PICTURE_48[48] = {
    "                                                ",
    "                                                ",
    "    KKKKKKKKKKKKKKKKKKKKKKKKKKKK                ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKK               ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKgK              ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKggK             ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKgggK            ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKggggK           ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKgggggK          ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKggggggK         ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKgggggggK        ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKggggggggK       ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKgggggggggK      ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWKKKKKKKKKKKK     ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWKGG   ",
    "    KWWWWbbbWWWWbbbbbWWWWWWbbbWWWWWbbbWWWWKGG   ",
    "    KWWWbWWWbWWWbWWWWWWWWWbWWWbWWWbWWWbWWWKGG   ",
    "    KWWWWWWWbWWWbWWWWWWWWWbWWWbWWWbWWbbWWWKGG   ",
    "    KWWWWWbbWWWWbbbbWWWWWWbbbbbWWWbWbWbWWWKGG   ",
    "    KWWWWWWWbWWWbWWWWWWWWWbWWWbWWWbbWWbWWWKGG   ",
    "    KWWWbWWWbWWWbWWWWWWWWWbWWWbWWWbWWWbWWWKGG   ",
    "    KWWWWbbbWWWWbWWWWWWWWWbWWWbWWWWbbbWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWKGG   ",
    "    KWWWWbbbWWWWbbbbbWWWWWbbbbbWWWbbbbbWWWKGG   ",
    "    KWWWbWWWbWWWWWWWbWWWWWbWWWWWWWbWWWWWWWKGG   ",
    "    KWWWbWWWWWWWWWWbWWWWWWbbbbWWWWbWWWWWWWKGG   ",
    "    KWWWbWWWWWWWWWbWWWWWWWWWWWbWWWbbbbWWWWKGG   ",
    "    KWWWbWWWWWWWWbWWWWWWWWWWWWbWWWbWWWWWWWKGG   ",
    "    KWWWbWWWbWWWWbWWWWWWWWbWWWbWWWbWWWWWWWKGG   ",
    "    KWWWWbbbWWWWWbWWWWWWWWWbbbWWWWbbbbbWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWRRRRRRRRRWWWWWWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWRWWWWWWWRWWWWWWWWWKGG   ",
    "    KWWWWWbWWWWWbbbbWWWWRWWbbbWWRWWWWbWWWWKGG   ",
    "    KWWWWbbWWWWWbWWWbWWWRWbWWWbWRWWWbbWWWWKGG   ",
    "    KWWWWWbWWWWWbWWWbWWWRWbWWWbWRWWbWbWWWWKGG   ",
    "    KWWWWWbWWWWWbWWWbWWWRWWbbbWWRWbWWbWWWWKGG   ",
    "    KWWWWWbWWWWWbWWWbWWWRWbWWWbWRWbbbbbWWWKGG   ",
    "    KWWWWWbWWWWWbWWWbWWWRWbWWWbWRWWWWbWWWWKGG   ",
    "    KWWWWbbbWWWWbbbbWWWWRWWbbbWWRWWWWbWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWRWWWWWWWRWWWWWWWWWKGG   ",
    "    KWWWWWWWWWWWWWWWWWWWRRRRRRRRRWWWWWWWWWKGG   ",
    "    KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKGG   ",
    "      GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG   ",
    "      GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG   ",
    "                                                ",
};

// The compiler holds the number of rows to 16, but the length of a row is checked only when
// drawnPicture runs. A space is a transparent pixel; any other character has to be a key of the
// icon's palette.
constexpr const char* PICTURE_16[16] = {
    "                ",
    " KKKKKKKK       ",
    " KWWWWWWKK      ",
    " KWWWWWWKgK     ",
    " KWWWWWWKggK    ",
    " KWWWWWWKKKKK   ",
    " KWWWWWWWWWWKG  ",
    " KWbbWbbWbbWKG  ",
    " KWWWWWWWWWWKG  ",
    " KWbbWbbWbbWKG  ",
    " KWWWRRRRWWWKG  ",
    " KWbbRbbRbbWKG  ",
    " KWWWRRRRWWWKG  ",
    " KWWWWWWWWWWKG  ",
    " KKKKKKKKKKKKG  ",
    "   GGGGGGGGGGG  ",
};

// The pointer looks straight into the resource's data, with no copy made. It is null when there is
// no such resource, which main rules out before anything dereferences it.
const ICONTEMPLATE* iconResource()
{
    const RESOURCE* resource = pm::layer::findResource(NULLHANDLE, RT_POINTER, 1);
    return resource ? static_cast<const ICONTEMPLATE*>(resource->data) : nullptr;
}

Picture resourcePicture(const ICONTEMPLATE& icon)
{
    // Picture has one side length, so the image's width stands for its height as well.
    const pm::IconImage image = pm::layer::iconImageOf(icon);
    return {image.width, image.pixels};
}

// A picture drawn in characters, each the colour of its key in the icon's
// palette; nothing when a row is not `size` long or a character is no key.
template <int size>
std::optional<Picture> drawnPicture(const char* const (&rows)[size], const ICONTEMPLATE& icon)
{
    // The position of a character in the keys is also its index in the icon's palette, so the two
    // must keep the same order.
    const std::string_view keys(ICON_PALETTE_KEYS);
    Picture out{size, {}};
    for (const char* row : rows) {
        const std::string_view line(row);
        // A short row would leave argb with fewer than size * size pixels, and at() would later
        // read past its end.
        if (line.size() != static_cast<std::size_t>(size))
            return std::nullopt;
        for (char c : line) {
            // Tested before the keys are searched: a blank becomes 0, alpha included, and takes no
            // palette entry.
            if (c == ' ') {
                out.argb.push_back(0);
                continue;
            }
            const std::size_t index = keys.find(c);
            if (index == std::string_view::npos)
                return std::nullopt;
            const ICONRGB& rgb = icon.palette[index];
            // Drawn pixels are fully opaque. Red 0x12, green 0x34 and blue 0x56 become 0xFF123456.
            out.argb.push_back(0xFF000000u | static_cast<std::uint32_t>(rgb.red) << 16 |
                               static_cast<std::uint32_t>(rgb.green) << 8 | rgb.blue);
        }
    }
    return out;
}

// Each source pixel becomes a block of factor by factor equal pixels, with no blending. At factor
// 4 the columns 0 to 3 all read source column 0, and column 127 of a 32 pixel picture reads 127 /
// 4 = 31.
Picture enlarged(const Picture& picture, int factor)
{
    Picture out{picture.size * factor, {}};
    // The loops store by index instead of appending, so the pixels have to exist first.
    out.argb.resize(static_cast<std::size_t>(out.size * out.size));
    for (int y = 0; y < out.size; ++y)
        for (int x = 0; x < out.size; ++x)
            out.argb[static_cast<std::size_t>(y * out.size + x)] = picture.at(x / factor, y / factor);
    return out;
}

// Writes 8-bit RGBA row by row and returns false when the file cannot be opened, libpng reports an
// error or the last bytes cannot be flushed. An existing file of that name is replaced.
bool writePng(const Picture& picture, const std::filesystem::path& path)
{
    // The deleter closes the file on each way out, the error return after a libpng jump included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    // Without error handlers of our own libpng uses its default one, which prints the message and
    // jumps to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info stays null when png is null. The destroy call
    // accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp on purpose: a jump back then lands where the vector already exists, and
    // the return destroys it properly. Objects with destructors should not be created between
    // setjmp and the last libpng call.
    std::vector<png_byte> row(static_cast<std::size_t>(picture.size) * 4);
    // Returns 0 when first reached; an error in one of the png calls below comes back here with
    // another value. It must therefore stand before them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.size), static_cast<png_uint_32>(picture.size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.size; ++y) {
        for (int x = 0; x < picture.size; ++x) {
            const std::uint32_t p = picture.at(x, y);
            // PNG wants the bytes as red, green, blue, alpha. Shifting picks them by value, so the
            // machine's byte order does not matter: 0xFF123456 gives 12 34 56 FF.
            const png_byte rgba[4] = {static_cast<png_byte>(p >> 16), static_cast<png_byte>(p >> 8),
                                      static_cast<png_byte>(p), static_cast<png_byte>(p >> 24)};
            std::copy(rgba, rgba + 4, row.begin() + 4 * x);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Bytes may still sit in the stream's buffer, and a full disk may show only when they are
    // written. The deleter drops the result of fclose, so the flush is what reports it.
    return std::fflush(file.get()) == 0;
}

}  // namespace

// Exits with 2 for a wrong call, 1 when a picture cannot be made or written, and 0 when all five
// files are there.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarnix-icons FOLDER\n");
        return 2;
    }
    const ICONTEMPLATE* resource = iconResource();
    // The array's length picks the template's size. A missing resource also gives nothing here, so
    // the test below covers it, and past that test the resource can be dereferenced.
    const std::optional<Picture> small = resource ? drawnPicture(PICTURE_16, *resource) : std::nullopt;
    const std::optional<Picture> medium = resource ? drawnPicture(PICTURE_48, *resource) : std::nullopt;
    if (!small || !medium) {
        std::fprintf(stderr, "quarnix-icons: the program has no icon resource 1, or a picture here is drawn wrongly\n");
        return 1;
    }
    const Picture icon = resourcePicture(*resource);
    // The number only names the folder, while the PNG header takes the picture's own size. They
    // agree as long as the resource is 32 pixels wide: 32 * 2 = 64 and 32 * 4 = 128.
    const std::pair<int, Picture> sizes[] = {
        {16, *small}, {32, icon}, {48, *medium}, {64, enlarged(icon, 2)}, {128, enlarged(icon, 4)},
    };
    for (const auto& [size, picture] : sizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / name / "apps";
        std::error_code error;
        // Folders that exist already are no error, so the tool can run again over its own output.
        // The error_code form reports a failure without throwing.
        std::filesystem::create_directories(folder, error);
        // The first failure ends the run; smaller sizes written before it stay in place.
        if (error || !writePng(picture, folder / "quarnix.png")) {
            std::fprintf(stderr, "quarnix-icons: cannot write %s\n", (folder / "quarnix.png").c_str());
            return 1;
        }
    }
    return 0;
}
