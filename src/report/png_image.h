// PNG images for the report's rasters, written with libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An image of `width` by `height` pixels, rows from the top, four bytes per
// pixel: red, green, blue and opacity (straight, not premultiplied).
struct RgbaImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// The image as the bytes of a PNG file (8 bits per channel, RGBA). Throws
// RunFailure when libpng fails, or when the image is empty or its pixels do
// not match its size.
std::string encode_png(const RgbaImage& image);
