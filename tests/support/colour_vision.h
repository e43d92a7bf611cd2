// Colours as people with and without colour-vision deficiencies see them: the
// simulation of Machado, Oliveira and Fernandes (2009, severity 1) applied to
// linear sRGB, CIELAB under D65, and the CIEDE2000 colour difference (Sharma,
// Wu and Dalal 2005), for the tests of the report's palette.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "report/population_style.h"

namespace testing_support {

// An sRGB colour with channels from 0 to 255, not rounded.
struct Srgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

struct Lab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

enum class Vision { normal, deuteranopia, protanopia, tritanopia };

inline constexpr std::array<Vision, 4> every_vision{Vision::normal, Vision::deuteranopia,
                                                    Vision::protanopia, Vision::tritanopia};

std::string_view vision_name(Vision vision);

Srgb srgb_of(Rgb colour);

// `colour` at `opacity` over white, as a browser lays a raster's pixel over
// the page: in sRGB's own (gamma-encoded) values.
Srgb over_white(Srgb colour, double opacity);

// What a person with `vision` sees of `colour`, as an sRGB colour (clipped).
Srgb simulated(Srgb colour, Vision vision);

Lab lab_of(Srgb colour);

// The CIEDE2000 difference (kL = kC = kH = 1).
double ciede2000(const Lab& first, const Lab& second);

}  // namespace testing_support
