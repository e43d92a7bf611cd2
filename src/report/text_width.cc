#include "report/text_width.h"

#include <array>
#include <cstdint>

namespace {

// Advance widths of DejaVu Sans in ten-thousandths of an em, for the
// characters 32 (space) to 126 (~), as Chromium lays them out.
constexpr std::array<std::uint16_t, 95> ascii_widths{
    3179, 4009, 4600, 8379, 6362, 9502, 7798, 2749, 3901,  3901, 5000,
    8379,  //   ! " # $ % & ' ( ) * +
    3179, 3608, 3179, 3369, 6362, 6362, 6362, 6362, 6362,  6362, 6362,
    6362,  // , - . / 0 - 7
    6362, 6362, 3369, 3369, 8379, 8379, 8379, 5308, 10000, 7091, 6843,
    6983,  // 8 9 : ; < = > ? @ A B C
    7700, 6318, 5752, 7749, 7520, 2949, 2949, 6558, 5571,  8628, 7480,
    7871,  // D - O
    6030, 7871, 6948, 6348, 5950, 7319, 6841, 9888, 6851,  6108, 6851,
    3901,  // P - Z [
    3369, 3901, 8379, 5000, 5000, 6128, 6348, 5498, 6348,  6152, 3445,
    6348,  // \ ] ^ _ ` a - g
    6338, 2778, 2778, 5791, 2778, 9741, 6338, 6118, 6348,  6348, 3953,
    5210,                                                               // h - s
    3921, 6338, 5918, 8179, 5918, 5918, 5249, 6362, 3369,  6362, 8379,  // t - ~
};

// The symbols outside ASCII that the figures write, with their widths.
struct Symbol {
    char32_t code;
    std::uint16_t width;
};
constexpr std::array<Symbol, 6> symbols{{
    {0x2212, 8379},   // minus
    {0x2013, 5000},   // en dash
    {0x00B7, 3179},   // middle dot
    {0x00D7, 8379},   // multiplication sign
    {0x221A, 6372},   // square root
    {0x2026, 10000},  // ellipsis
}};

constexpr double em_of(std::uint16_t width) { return width / 10000.0; }

// The width in em of the code point.
double code_point_width(char32_t c) {
    if (c >= 32 && c <= 126) return em_of(ascii_widths[c - 32]);
    for (const Symbol& s : symbols) {
        if (s.code == c) return em_of(s.width);
    }
    return 1.0;
}

// The code point at text[at], and how many bytes it takes (1 for a byte that
// starts no valid sequence, which then counts as one character).
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t c = lead;
    if (lead >= 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        c = lead & 0x1F;
    }
    if (length == 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    at += length;
    return c;
}

}  // namespace

double text_width(std::string_view text, double font) {
    double em = 0.0;
    for (std::size_t at = 0; at < text.size();) em += code_point_width(next_code_point(text, at));
    return em * font;
}

double markup_width(std::string_view markup, double font) {
    double em = 0.0;
    for (std::size_t at = 0; at < markup.size();) {
        if (markup[at] == '&') {
            const std::size_t end = markup.find(';', at);
            if (end != std::string_view::npos && end - at <= 10) {
                const std::string_view entity = markup.substr(at, end - at + 1);
                const char stands_for = entity == "&amp;"    ? '&'
                                        : entity == "&lt;"   ? '<'
                                        : entity == "&gt;"   ? '>'
                                        : entity == "&quot;" ? '"'
                                                             : '\'';
                em += code_point_width(static_cast<unsigned char>(stands_for));
                at = end + 1;
                continue;
            }
        }
        em += code_point_width(next_code_point(markup, at));
    }
    return em * font;
}

double text_ascent(double font) { return 0.93 * font; }
double text_descent(double font) { return 0.24 * font; }
double text_height(double font) { return text_ascent(font) + text_descent(font); }
