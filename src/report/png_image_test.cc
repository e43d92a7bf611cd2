#include "report/png_image.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "run_failure.h"

namespace {

// Reads a PNG back through libpng's simplified interface, as RGBA.
RgbaImage decode(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr), 0);
    return out;
}

TEST(PngImageTest, PixelsComeBackAsWritten) {
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {
        0x33, 0x22, 0x88, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x80,
        0x11, 0x77, 0x33, 0x4D, 0xCC, 0x66, 0x77, 0xFF, 0x01, 0x02, 0x03, 0x04,
    };
    const std::string bytes = encode_png(image);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    const RgbaImage back = decode(bytes);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST(PngImageTest, AnImageThatDoesNotFitItsSizeIsRefused) {
    RgbaImage empty;
    EXPECT_THROW(encode_png(empty), RunFailure);
    RgbaImage short_of_pixels;
    short_of_pixels.width = 2;
    short_of_pixels.height = 2;
    short_of_pixels.pixels.assign(12, 0);
    EXPECT_THROW(encode_png(short_of_pixels), RunFailure);
}

}  // namespace
