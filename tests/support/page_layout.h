// Where a rendered page puts its text, as a person's browser lays it out:
// headless Chromium opens the page inside a frame of a given width (it lays
// out no window narrower than 500 pixels, so a phone's width needs the frame)
// and reports the boxes of the page's figures and of every piece of text in
// them, with the size it is drawn at, and the boxes that scroll sideways.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "browser_shot.h"
#include "test_support.h"

namespace testing_support {

struct Rect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// An SVG of the page, and the id of the nearest element around it that has one.
struct FigureBox {
    Rect box;
    std::string holder;
};

// A <text> of an SVG: its box, the size its glyphs are drawn at in CSS
// pixels (the SVG's scale applied), the smallest of its parts' (a superscript
// power), and what it says.
struct TextBox {
    std::size_t figure = 0;  // index into PageLayout::figures
    Rect box;
    double font = 0.0;
    double smallest_font = 0.0;
    std::string text;
};

// An <image> inside an SVG: a density raster.
struct RasterBox {
    std::size_t figure = 0;
    Rect box;
};

// A .table-wrap box: its box, and how wide its content is against it.
struct ScrollBox {
    Rect box;
    double content_width = 0.0;
    double visible_width = 0.0;
};

struct PageLayout {
    double viewport_width = 0.0;  // the frame's width without scroll bars
    double page_width = 0.0;      // how wide the page's content is
    std::vector<FigureBox> figures;
    std::vector<TextBox> texts;
    std::vector<RasterBox> rasters;
    std::vector<ScrollBox> scroll_boxes;
};

// The layout of `page` (a self-contained HTML file) in a frame `width` by
// `height` CSS pixels; nullopt when the browser gave none (its messages in
// `run`).
std::optional<PageLayout> page_layout(const std::string& browser, const std::string& page,
                                      std::size_t width, std::size_t height, const TempDir& scratch,
                                      ExeResult* run = nullptr);

// Renders `page` in a frame `width` by `height` CSS pixels into the PNG `png`
// (the frame alone: `width` by `height` pixels).
ExeResult screenshot_at_width(const std::string& browser, const std::string& page,
                              std::size_t width, std::size_t height, const std::string& png,
                              const TempDir& scratch);

// Each pair of texts of one figure whose boxes overlap by more than `slack`
// pixels across and down, and each text that reaches more than `slack` past
// its figure's box, described for a failure message.
std::vector<std::string> overlapping_texts(const PageLayout& layout, double slack);
std::vector<std::string> texts_outside_their_figure(const PageLayout& layout, double slack);

}  // namespace testing_support
