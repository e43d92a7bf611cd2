// How clustering sees the values of one parameter: the transform applied to
// them before they are standardised, as a value that a run can choose, and
// the words and scale that the report's axes, captions and warnings take
// from it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

enum class TransformKind : std::uint8_t {
    identity,     // the values as read
    natural_log,  // ln x: only values above 0 have one
    arcsinh,      // arcsinh(x / C): every value has one; near 0 linear, far out logarithmic
};

struct Transform {
    TransformKind kind = TransformKind::identity;
    // The scale of a transform that takes one (the C of arcsinh(x / C));
    // the identity and the logarithm take none and ignore it.
    double cofactor = 1.0;

    bool operator==(const Transform&) const = default;
};

inline constexpr Transform identity_transform{};
inline constexpr Transform log_transform{TransformKind::natural_log};

// arcsinh(x / cofactor); `cofactor` above 0 and finite.
constexpr Transform arcsinh_transform(double cofactor) {
    return {TransformKind::arcsinh, cofactor};
}

// True when only values above 0 have a transformed value (the logarithm):
// zero of either sign and negative values then have none.
constexpr bool positive_only(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return false;
        case TransformKind::natural_log: return true;
        case TransformKind::arcsinh: return false;
    }
    return false;
}

// True when `x` (not missing) has a transformed value.
constexpr bool has_transformed_value(Transform t, double x) { return !positive_only(t) || x > 0.0; }

// arcsinh(y) = ln(|y| + sqrt(y^2 + 1)) with the sign of y, through the
// logarithm, the square root and plain arithmetic alone, so that it gives the
// same bits wherever the logarithm does (std::asinh is not the same function
// in every maths library). Below 1/16 the series y - y^3/6 + 3y^5/40 - ...
// to y^11, whose next term lies below the rounding of y; beyond 2^500, where
// y^2 would overflow, ln(2|y|).
inline double arcsinh_of(double y) {
    const double magnitude = std::fabs(y);
    if (magnitude < 0.0625) {
        const double y2 = y * y;
        // 1, -1/6, 3/40, -15/336, 105/3456, -945/42240: (-1)^k (2k)! / (4^k (k!)^2 (2k+1)).
        const double series =
            1.0 + y2 * (-1.0 / 6.0 +
                        y2 * (3.0 / 40.0 + y2 * (-15.0 / 336.0 +
                                                 y2 * (105.0 / 3456.0 + y2 * (-945.0 / 42240.0)))));
        return y * series;
    }
    if (!(magnitude <= 0x1p500)) {
        if (std::isnan(y)) return y;
        return std::copysign(std::log(magnitude) + std::log(2.0), y);
    }
    return std::copysign(std::log(magnitude + std::sqrt(magnitude * magnitude + 1.0)), y);
}

// The inverse, x for arcsinh(x / cofactor) = drawn: cofactor * sinh(drawn),
// through the exponential (for axis ticks, which need no exact bits).
inline double arcsinh_inverse(double drawn, double cofactor) { return cofactor * std::sinh(drawn); }

// `x` transformed: NaN (missing) where it has no transformed value, and a
// missing value stays missing. Positive infinity stays infinite.
inline double transformed_value(Transform t, double x) {
    switch (t.kind) {
        case TransformKind::identity: return x;
        case TransformKind::natural_log:
            return x > 0.0 ? std::log(x) : std::numeric_limits<double>::quiet_NaN();
        case TransformKind::arcsinh: return arcsinh_of(x / t.cofactor);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The raw value whose transformed value is `y`: transformed_value undone, for
// drawing a curve given in raw units along a transformed axis.
inline double raw_value(Transform t, double y) {
    switch (t.kind) {
        case TransformKind::identity: return y;
        case TransformKind::natural_log: return std::exp(y);
        case TransformKind::arcsinh: return arcsinh_inverse(y, t.cofactor);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The cofactor as the shortest decimal text that reads back as the same
// number, without an exponent from a millionth to 10^15: "5", "150", "0.5",
// "0.0025", "1e+20".
inline std::string cofactor_text(double cofactor) {
    char text[48];
    const bool plain = cofactor >= 1e-6 && cofactor < 1e15;
    for (int digits = plain ? 0 : 1; digits <= (plain ? 22 : 17); ++digits) {
        std::snprintf(text, sizeof text, plain ? "%.*f" : "%.*g", digits, cofactor);
        if (std::strtod(text, nullptr) == cofactor) break;
    }
    return text;
}

// The scale in an axis title: "DAPI-A (DNA, linear)", "EdU-A (S marker, log
// scale)", "I127 (S marker, arcsinh scale, cofactor 5)".
inline std::string scale_name(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "linear";
        case TransformKind::natural_log: return "log scale";
        case TransformKind::arcsinh: return "arcsinh scale, cofactor " + cofactor_text(t.cofactor);
    }
    return "";
}

// The scale in a caption, with its article: "S marker on a log scale", "S
// marker on an arcsinh scale, arcsinh(x / 5)".
inline std::string scale_phrase(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "a linear scale";
        case TransformKind::natural_log: return "a log scale";
        case TransformKind::arcsinh:
            return "an arcsinh scale, arcsinh(x / " + cofactor_text(t.cofactor) + ")";
    }
    return "";
}

// What clustering used of a parameter: "S marker as its logarithm",
// "clustering used its linear values", "S marker as arcsinh(x / 5) of its
// values".
inline std::string values_phrase(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "its linear values";
        case TransformKind::natural_log: return "its logarithm";
        case TransformKind::arcsinh:
            return "arcsinh(x / " + cofactor_text(t.cofactor) + ") of its values";
    }
    return "";
}

// Why a value has no transformed value, after "which": "has no logarithm";
// empty for a transform that every value has.
inline std::string no_value_phrase(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "";
        case TransformKind::natural_log: return "has no logarithm";
        case TransformKind::arcsinh: return "";
    }
    return "";
}
