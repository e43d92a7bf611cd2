// How wide the figures' text is drawn: an estimate from the font size alone,
// so that the axes can leave room for their labels and thin their ticks
// without a browser. The figures take the page's sans-serif font; the widths
// are those of DejaVu Sans (Verdana's metrics), the widest of the fonts that
// the page's font list names, so that the estimate is an upper bound wherever
// the page is opened.
#pragma once

#include <string_view>

// The advance width of `text` (UTF-8, plain, no markup) at `font` pixels: the
// sum of its characters' widths, one em for a character outside printable
// ASCII and the few symbols the figures write.
double text_width(std::string_view text, double font);

// The same for markup as markup_text writes it: a character reference
// (&amp;, &#39;) counts as the one character it stands for.
double markup_width(std::string_view markup, double font);

// The height of a line of text at `font` pixels, ascent to descent.
double text_height(double font);

// How far the glyphs reach above the baseline (ascent) and below it (descent).
double text_ascent(double font);
double text_descent(double font);
