// How clustering sees the values of one parameter: the transform applied to
// them before they are standardised, as a value that a run can choose, and
// the words and scale that the report's axes, captions and warnings take
// from it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

enum class TransformKind : std::uint8_t {
    identity,     // the values as read
    natural_log,  // ln x: only values above 0 have one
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

// True when only values above 0 have a transformed value (the logarithm):
// zero of either sign and negative values then have none.
constexpr bool positive_only(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return false;
        case TransformKind::natural_log: return true;
    }
    return false;
}

// True when `x` (not missing) has a transformed value.
constexpr bool has_transformed_value(Transform t, double x) {
    return !positive_only(t) || x > 0.0;
}

// `x` transformed: NaN (missing) where it has no transformed value, and a
// missing value stays missing. Positive infinity stays infinite.
inline double transformed_value(Transform t, double x) {
    switch (t.kind) {
        case TransformKind::identity: return x;
        case TransformKind::natural_log:
            return x > 0.0 ? std::log(x) : std::numeric_limits<double>::quiet_NaN();
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The raw value whose transformed value is `y`: transformed_value undone, for
// drawing a curve given in raw units along a transformed axis.
inline double raw_value(Transform t, double y) {
    switch (t.kind) {
        case TransformKind::identity: return y;
        case TransformKind::natural_log: return std::exp(y);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The scale in an axis title: "DAPI-A (DNA, linear)", "EdU-A (S marker, log scale)".
constexpr std::string_view scale_name(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "linear";
        case TransformKind::natural_log: return "log scale";
    }
    return "";
}

// The scale in a caption, with its article: "S marker on a log scale".
constexpr std::string_view scale_phrase(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "a linear scale";
        case TransformKind::natural_log: return "a log scale";
    }
    return "";
}

// What clustering used of a parameter: "S marker as its logarithm",
// "clustering used its linear values".
constexpr std::string_view values_phrase(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "its linear values";
        case TransformKind::natural_log: return "its logarithm";
    }
    return "";
}

// Why a value has no transformed value, after "which": "has no logarithm";
// empty for a transform that every value has.
constexpr std::string_view no_value_phrase(Transform t) {
    switch (t.kind) {
        case TransformKind::identity: return "";
        case TransformKind::natural_log: return "has no logarithm";
    }
    return "";
}
