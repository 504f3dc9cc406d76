// quarnix-icons: the program's icon resource as the PNG files of the
// desktop's icon theme, a tool of the build.
//
//   quarnix-icons FOLDER     writes FOLDER/NxN/apps/quarnix.png for N = 16,
//                            32, 48, 64 and 128
//
// The icon is a 32 x 32 picture of whole pixels, so it is never scaled by
// anything but whole factors: 64 and 128 repeat each pixel, 48 is the
// picture itself centred on a transparent square. 16 is the one reduction:
// each pixel's cover is the mean cover of a 2 x 2 block, and its colour the
// mean of the block's colours weighted by their cover, so that the
// transparent background never darkens an edge. The colours are averaged as
// stored (not in linear light): the picture's one-pixel strokes then keep
// more of their contrast on white.
#include "layer/layer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    int size = 0;
    std::vector<std::uint32_t> argb;  // rows top-down
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * size + x)]; }
};

Picture iconResource()
{
    const RESOURCE* resource = pm::layer::findResource(NULLHANDLE, RT_POINTER, 1);
    if (!resource)
        return {};
    const pm::IconImage image = pm::layer::iconImageOf(*static_cast<const ICONTEMPLATE*>(resource->data));
    return {image.width, image.pixels};
}

Picture enlarged(const Picture& picture, int factor)
{
    Picture out{picture.size * factor, {}};
    out.argb.resize(static_cast<std::size_t>(out.size * out.size));
    for (int y = 0; y < out.size; ++y)
        for (int x = 0; x < out.size; ++x)
            out.argb[static_cast<std::size_t>(y * out.size + x)] = picture.at(x / factor, y / factor);
    return out;
}

Picture centred(const Picture& picture, int size)
{
    Picture out{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), 0)};
    const int offset = (size - picture.size) / 2;
    for (int y = 0; y < picture.size; ++y)
        for (int x = 0; x < picture.size; ++x)
            out.argb[static_cast<std::size_t>((y + offset) * size + x + offset)] = picture.at(x, y);
    return out;
}

Picture halved(const Picture& picture)
{
    Picture out{picture.size / 2, {}};
    for (int y = 0; y < out.size; ++y) {
        for (int x = 0; x < out.size; ++x) {
            double cover = 0;
            double channels[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint32_t p = picture.at(2 * x + dx, 2 * y + dy);
                    const double alpha = (p >> 24) / 255.0;
                    cover += alpha;
                    for (int c = 0; c < 3; ++c)
                        channels[c] += alpha * (((p >> (16 - 8 * c)) & 0xFF) / 255.0);
                }
            }
            std::uint32_t pixel = static_cast<std::uint32_t>(std::lround(cover / 4 * 255)) << 24;
            for (int c = 0; c < 3 && cover > 0; ++c)
                pixel |= static_cast<std::uint32_t>(std::lround(channels[c] / cover * 255)) << (16 - 8 * c);
            out.argb.push_back(pixel > 0x00FFFFFFu ? pixel : 0);
        }
    }
    return out;
}

bool writePng(const Picture& picture, const std::filesystem::path& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(picture.size) * 4);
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
            const png_byte rgba[4] = {static_cast<png_byte>(p >> 16), static_cast<png_byte>(p >> 8),
                                      static_cast<png_byte>(p), static_cast<png_byte>(p >> 24)};
            std::copy(rgba, rgba + 4, row.begin() + 4 * x);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarnix-icons FOLDER\n");
        return 2;
    }
    const Picture icon = iconResource();
    if (icon.size != 32) {
        std::fprintf(stderr, "quarnix-icons: the program has no 32 x 32 icon resource 1\n");
        return 1;
    }
    const std::pair<int, Picture> sizes[] = {
        {16, halved(icon)}, {32, icon}, {48, centred(icon, 48)}, {64, enlarged(icon, 2)}, {128, enlarged(icon, 4)},
    };
    for (const auto& [size, picture] : sizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !writePng(picture, folder / "quarnix.png")) {
            std::fprintf(stderr, "quarnix-icons: cannot write %s\n", (folder / "quarnix.png").c_str());
            return 1;
        }
    }
    return 0;
}
