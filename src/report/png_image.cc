#include "report/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "run_failure.h"

namespace {

// Where libpng's output and its first complaint go. Its callbacks are C
// functions: nothing may be thrown through them, so a failure is recorded
// here and ends the encoding by longjmp, as libpng expects.
struct PngSink {
    std::string* bytes = nullptr;
    char message[256] = {};
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        std::strncpy(sink->message, "out of memory", sizeof sink->message - 1);
        png_longjmp(png, 1);
    }
}

void flush_nothing(png_structp) {}

void record_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::strncpy(sink->message, message, sizeof sink->message - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The encoding itself, with no C++ object alive across the setjmp: returns
// false after a libpng failure, whose message is then in `sink`.
bool write_png(const RgbaImage& image, png_bytep* rows, PngSink& sink) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, record_error, ignore_warning);
    if (png == nullptr) {
        std::strncpy(sink.message, "cannot start the encoder", sizeof sink.message - 1);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::strncpy(sink.message, "cannot start the encoder", sizeof sink.message - 1);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, append_bytes, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string encode_png(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > 0x7FFFFFFF ||
        image.height > 0x7FFFFFFF || image.pixels.size() != image.width * image.height * 4) {
        throw RunFailure("cannot draw an image of " + std::to_string(image.width) + " by " +
                         std::to_string(image.height) + " pixels from " +
                         std::to_string(image.pixels.size()) + " bytes");
    }
    std::vector<png_bytep> rows(image.height);
    for (std::size_t r = 0; r < image.height; ++r) {
        // libpng only reads the rows; its interface is not const-qualified.
        rows[r] = const_cast<png_bytep>(image.pixels.data() + r * image.width * 4);
    }
    std::string bytes;
    PngSink sink;
    sink.bytes = &bytes;
    if (!write_png(image, rows.data(), sink)) {
        throw RunFailure(std::string("cannot encode a PNG image: ") + sink.message);
    }
    return bytes;
}
