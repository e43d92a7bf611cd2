#include "browser_shot.h"

#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

std::optional<std::string> find_browser() {
    if (const char* chosen = std::getenv("CHROMIUM"); chosen != nullptr && chosen[0] != '\0') {
        return std::string(chosen);
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool browser_required() {
    const char* required = std::getenv("CELLCYCLE_REQUIRE_BROWSER");
    return required != nullptr && required[0] != '\0';
}

Image read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    png_color white{255, 255, 255};
    if (png_image_finish_read(&png, &white, image.rgb.data(), 0, nullptr) == 0) image.rgb.clear();
    return image;
}

bool is_white(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

ColourCount count_colour(const Image& image, Rgb colour) {
    ColourCount count;
    const int c[3] = {colour.r, colour.g, colour.b};
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        const int p[3] = {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
        if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) {
            ++count.exact;
            continue;
        }
        // The opacity from the channel that moves most away from white.
        int k = 0;
        for (int j = 1; j < 3; ++j) {
            if (255 - c[j] > 255 - c[k]) k = j;
        }
        const double opacity = static_cast<double>(255 - p[k]) / static_cast<double>(255 - c[k]);
        if (opacity < 0.25 || opacity > 0.95) continue;
        bool on_line = true;
        for (int j = 0; j < 3; ++j) {
            const double expected = 255.0 - opacity * (255.0 - c[j]);
            if (std::abs(expected - p[j]) > 3.0) on_line = false;
        }
        if (on_line) ++count.blended;
    }
    return count;
}

ExeResult screenshot_page(const std::string& browser, const std::string& page, std::size_t width,
                          std::size_t height, const std::string& png, const TempDir& scratch) {
    const std::string profile = scratch.file("browser-profile");
    std::filesystem::create_directories(profile);
    std::filesystem::remove(png);
    std::vector<std::string> args = {
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--user-data-dir=" + profile,
        "--force-color-profile=srgb",
        "--hide-scrollbars",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "--screenshot=" + png};
    // Chromium's sandbox refuses to start as root; anyone else keeps it.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + page);
    return run_host_program(browser, args, {{"HOME", scratch.path.string()}});
}

std::size_t painted_rows(const Image& image) {
    std::size_t rows = 0;
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) {
            if (!is_white(image.at(x, y))) {
                rows = y + 1;
                break;
            }
        }
    }
    return rows;
}

bool right_margin_clear(const Image& image, std::size_t margin) {
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = image.width - margin; x < image.width; ++x) {
            if (!is_white(image.at(x, y))) return false;
        }
    }
    return true;
}

std::string without_groups(std::string html, const std::vector<std::string>& classes) {
    for (const std::string& name : classes) {
        const std::string open = "<g class=\"" + name + "\">";
        for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
            html.erase(at, html.find("</g>", at) + 4 - at);
        }
    }
    return html;
}

}  // namespace testing_support
