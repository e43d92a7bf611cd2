// The values of an FCS parameter as the standard defines them. Integer data:
// the stored value x keeps the bits of the parameter's mask; a logarithmic
// channel ($PnE f1 > 0) gives 10^(f1 * x / $PnR) * f2, a linear one x, or
// x / $PnG when a gain is given. Float data is taken as stored.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "data/fcs/fcs_data_format.h"
#include "data/fcs/fcs_parameters.h"

// Whether the parameter's values are its stored whole numbers, so that its
// column can hold them as 64-bit integers as the CSV reader would: integer
// data, a linear channel, no gain other than 1, and a mask within int64.
inline bool keeps_whole_values(const FcsParameter& p, FcsDataType type) {
    return type == FcsDataType::integer && p.decades == 0.0 && (!p.gain || *p.gain == 1.0) &&
           p.mask <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// The value of the stored integer `stored` (bits above the mask cleared here).
inline double integer_value(const FcsParameter& p, std::uint64_t stored) {
    const double x = static_cast<double>(stored & p.mask);
    if (p.decades > 0.0) return std::pow(10.0, p.decades * x / p.range) * p.log_zero;
    if (p.gain) return x / *p.gain;
    return x;
}
