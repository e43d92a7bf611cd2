#include "page_layout.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "text_files.h"

namespace testing_support {

namespace {

// Headless Chromium lays out no window narrower than this.
constexpr std::size_t narrowest_window = 500;

// Measures the page inside the frame once it has loaded and writes what it
// found into a <pre id="boxes">, one tab-separated record a line.
constexpr const char* measure_script = R"js(
addEventListener('load', () => {
  const frame = document.querySelector('iframe');
  const d = frame.contentDocument;
  const w = frame.contentWindow;
  const out = ['viewport\t' + d.documentElement.clientWidth + '\t' + d.documentElement.scrollWidth];
  const size = (e) => {
    const m = e.getScreenCTM();
    return parseFloat(w.getComputedStyle(e).fontSize) * (m ? Math.hypot(m.a, m.b) : 1);
  };
  const box = (r) => [r.left, r.top, r.right, r.bottom].join('\t');
  [...d.querySelectorAll('svg')].forEach((s, i) => {
    const holder = s.parentElement ? s.parentElement.closest('[id]') : null;
    out.push(['figure', i, box(s.getBoundingClientRect()), holder ? holder.id : ''].join('\t'));
    for (const t of s.querySelectorAll('text')) {
      const font = size(t);
      let smallest = font;
      for (const part of t.querySelectorAll('tspan')) smallest = Math.min(smallest, size(part));
      out.push(['text', i, box(t.getBoundingClientRect()), font, smallest,
                t.textContent.replace(/\s+/g, ' ')].join('\t'));
    }
    for (const r of s.querySelectorAll('image')) {
      out.push(['raster', i, box(r.getBoundingClientRect())].join('\t'));
    }
  });
  for (const e of d.querySelectorAll('.table-wrap')) {
    out.push(['scroll', box(e.getBoundingClientRect()), e.scrollWidth, e.clientWidth].join('\t'));
  }
  const pre = document.createElement('pre');
  pre.id = 'boxes';
  pre.textContent = out.join('\n');
  document.body.appendChild(pre);
});
)js";

std::string attribute_text(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : entities) {
                if (text.compare(i, entity.size(), entity) != 0) continue;
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

double number(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

Rect rect_at(const std::vector<std::string>& fields, std::size_t at) {
    return {number(fields[at]), number(fields[at + 1]), number(fields[at + 2]),
            number(fields[at + 3])};
}

std::vector<std::string> browser_args(const TempDir& scratch, std::size_t width,
                                      std::size_t height) {
    const std::string profile = scratch.file("browser-profile");
    std::filesystem::create_directories(profile);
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
        "--window-size=" + std::to_string(std::max(width, narrowest_window)) + "," +
            std::to_string(height)};
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    return args;
}

std::string frame_page(const std::string& frame_attributes, std::size_t width, std::size_t height,
                       const std::string& script) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;"
           "padding:0;background:#fff}iframe{border:0;display:block}</style></head><body>"
           "<iframe scrolling=\"no\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" " +
           frame_attributes + "></iframe>" + script + "</body></html>";
}

std::string describe(const TextBox& t) {
    std::ostringstream text;
    text << '"' << t.text << "\" [" << t.box.left << ", " << t.box.top << " to " << t.box.right
         << ", " << t.box.bottom << "]";
    return text.str();
}

}  // namespace

std::optional<PageLayout> page_layout(const std::string& browser, const std::string& page,
                                      std::size_t width, std::size_t height, const TempDir& scratch,
                                      ExeResult* run) {
    const std::string wrapper = scratch.file("measured-page.html");
    write_file(wrapper, frame_page("srcdoc=\"" + attribute_text(read_file(page)) + "\"", width,
                                   height, std::string("<script>") + measure_script + "</script>"));
    std::vector<std::string> args = browser_args(scratch, width, height);
    args.push_back("--virtual-time-budget=10000");
    args.push_back("--dump-dom");
    args.push_back("file://" + wrapper);
    ExeResult result = run_host_program(browser, args, {{"HOME", scratch.path.string()}});
    if (run != nullptr) *run = result;
    const std::size_t open = result.out.find("<pre id=\"boxes\">");
    if (result.status != 0 || open == std::string::npos) return std::nullopt;
    const std::size_t start = open + std::string_view("<pre id=\"boxes\">").size();
    const std::string records =
        unescaped(result.out.substr(start, result.out.find("</pre>", start) - start));

    PageLayout layout;
    std::istringstream lines(records);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = fields_of(line);
        if (f[0] == "viewport" && f.size() >= 3) {
            layout.viewport_width = number(f[1]);
            layout.page_width = number(f[2]);
        } else if (f[0] == "figure" && f.size() >= 7) {
            layout.figures.push_back({rect_at(f, 2), f[6]});
        } else if (f[0] == "text" && f.size() >= 9) {
            layout.texts.push_back({static_cast<std::size_t>(number(f[1])), rect_at(f, 2),
                                    number(f[6]), number(f[7]), f[8]});
        } else if (f[0] == "raster" && f.size() >= 6) {
            layout.rasters.push_back({static_cast<std::size_t>(number(f[1])), rect_at(f, 2)});
        } else if (f[0] == "scroll" && f.size() >= 7) {
            layout.scroll_boxes.push_back({rect_at(f, 1), number(f[5]), number(f[6])});
        }
    }
    return layout;
}

ExeResult screenshot_at_width(const std::string& browser, const std::string& page,
                              std::size_t width, std::size_t height, const std::string& png,
                              const TempDir& scratch) {
    const std::string wrapper = scratch.file("framed-page.html");
    write_file(
        wrapper,
        frame_page(
            "src=\"" + attribute_text("file://" + std::filesystem::absolute(page).string()) + "\"",
            width, height, ""));
    const std::string whole = scratch.file("framed-page.png");
    std::filesystem::remove(whole);
    std::filesystem::remove(png);
    std::vector<std::string> args = browser_args(scratch, width, height);
    args.push_back("--screenshot=" + whole);
    args.push_back("file://" + wrapper);
    ExeResult result = run_host_program(browser, args, {{"HOME", scratch.path.string()}});
    if (result.status != 0) return result;
    const Image image = read_png(whole);
    if (image.width < width || image.height < height || image.rgb.empty()) {
        result.status = 1;
        result.err += "the screenshot is smaller than the frame\n";
        return result;
    }
    std::vector<std::uint8_t> part(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        std::copy_n(image.at(0, y), width * 3,
                    part.begin() + static_cast<std::ptrdiff_t>(y * width * 3));
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(width);
    out.height = static_cast<png_uint_32>(height);
    out.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&out, png.c_str(), 0, part.data(), 0, nullptr) == 0) {
        result.status = 1;
        result.err += "the frame's part could not be written to " + png + "\n";
    }
    return result;
}

std::vector<std::string> overlapping_texts(const PageLayout& layout, double slack) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < layout.texts.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.texts.size(); ++j) {
            const TextBox& a = layout.texts[i];
            const TextBox& b = layout.texts[j];
            if (a.figure != b.figure) continue;
            const double across =
                std::min(a.box.right, b.box.right) - std::max(a.box.left, b.box.left);
            const double down =
                std::min(a.box.bottom, b.box.bottom) - std::max(a.box.top, b.box.top);
            if (across > slack && down > slack) {
                found.push_back(describe(a) + " meets " + describe(b) + " in figure " +
                                std::to_string(a.figure) + " (" + layout.figures[a.figure].holder +
                                ")");
            }
        }
    }
    return found;
}

std::vector<std::string> texts_outside_their_figure(const PageLayout& layout, double slack) {
    std::vector<std::string> found;
    for (const TextBox& t : layout.texts) {
        const Rect& f = layout.figures[t.figure].box;
        if (t.box.left < f.left - slack || t.box.right > f.right + slack ||
            t.box.top < f.top - slack || t.box.bottom > f.bottom + slack) {
            found.push_back(describe(t) + " outside figure " + std::to_string(t.figure) + " (" +
                            layout.figures[t.figure].holder + ")");
        }
    }
    return found;
}

}  // namespace testing_support
