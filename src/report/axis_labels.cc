/*
 * Thins the labels of an axis until they fit at a given font size and length. fitted_ticks starts
 * with all labelled ticks and, while neighbours stand too close, moves to the next stride from
 * next_stride, with roundness choosing which offset to keep. Labels that would leave the room are
 * dropped last. The measuring functions are also offered to callers, so space they set aside
 * agrees with the widths used here.
 */
#include "report/axis_labels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "report/text_width.h"

namespace {

// Size of a superscript power against its label's.
constexpr double power_size = 0.8;

// How long the label is along its axis.
double label_extent(const AxisTick& tick, double font, AxisSide side) {
    return side == AxisSide::bottom ? tick_label_width(tick, font) : text_height(font);
}

// How round a value is: the highest power of ten it is a whole multiple of
// (0 the roundest of all), so that thinned labels keep 0, 100,000 or 10^4
// rather than 20,000 or 10^3.
double roundness(double value) {
    if (value == 0.0) return 1e9;
    const double size = std::fabs(value);
    if (!std::isfinite(size)) return -1e9;
    const int top = static_cast<int>(std::floor(std::log10(size)));
    // Goes down from the leading digit and stops at the first whole multiple: 20,000 gives 4,
    // while 1,250 gives 1.25, 12.5 and then 125, so 1.
    for (int e = top; e >= top - 17; --e) {
        const double multiple = size / std::pow(10.0, e);
        // The tolerance is relative because division rounds: 0.3 / 0.1 falls just short of 3 and
        // must still count as whole.
        if (std::fabs(multiple - std::round(multiple)) <= 1e-9 * multiple) return e;
    }
    return top - 18;
}

// 1, 2, 5, 10, 20, 50, ...
std::size_t next_stride(std::size_t stride) {
    std::size_t power = 1;
    while (power * 10 <= stride) power *= 10;
    // `power` is the largest power of ten not above the stride. A leading 2 goes to 5, while 1 and
    // 5 double: 20 gives 50, and 50 gives 100.
    return stride / power == 2 ? 5 * power : 2 * stride;
}

}  // namespace

double label_gap(double font, AxisSide side) {
    return side == AxisSide::bottom ? 0.5 * font : 0.2 * font;
}

double tick_label_width(const AxisTick& tick, double font) {
    double width = text_width(tick.label, font);
    if (tick.power) width += text_width(std::to_string(*tick.power), font * power_size);
    return width;
}

double widest_tick_label(const AxisScale& scale, double font) {
    double widest = 0.0;
    for (const AxisTick& tick : axis_ticks(scale)) {
        if (tick.labelled) widest = std::max(widest, tick_label_width(tick, font));
    }
    return widest;
}

std::vector<AxisTick> fitted_ticks(const AxisScale& scale, const AxisRoom& room, double font,
                                   AxisSide side) {
    std::vector<AxisTick> ticks = axis_ticks(scale);
    std::vector<std::size_t> labelled;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (ticks[i].labelled) labelled.push_back(i);
    }
    const double gap = label_gap(font, side);
    const auto position = [&](std::size_t i) { return ticks[i].fraction * room.length; };
    const auto extent = [&](std::size_t i) { return label_extent(ticks[i], font, side); };
    // Checking neighbours is enough because the indices follow the axis. A list of one label
    // passes, which lets the thinning end.
    const auto apart = [&](const std::vector<std::size_t>& kept) {
        for (std::size_t k = 1; k < kept.size(); ++k) {
            const std::size_t a = kept[k - 1];
            const std::size_t b = kept[k];
            if (std::fabs(position(b) - position(a)) < (extent(a) + extent(b)) / 2.0 + gap) {
                return false;
            }
        }
        return true;
    };

    // Every stride-th labelled tick, from the offset that holds the roundest value.
    const auto every = [&](std::size_t stride) {
        std::vector<std::size_t> best;
        double best_round = 0.0;
        for (std::size_t offset = 0; offset < stride && offset < labelled.size(); ++offset) {
            std::vector<std::size_t> taken;
            double round = -1e18;
            for (std::size_t k = offset; k < labelled.size(); k += stride) {
                taken.push_back(labelled[k]);
                round = std::max(round, roundness(ticks[labelled[k]].value));
            }
            // Strictly greater, so the earliest offset wins a tie.
            if (best.empty() || round > best_round) {
                best_round = round;
                best = std::move(taken);
            }
        }
        return best;
    };
    std::vector<std::size_t> kept = labelled;
    // Once the stride reaches the number of labels, each offset holds a single one, so the loop
    // ends. Six labels go through strides 1, 2, 5 and at most 10.
    for (std::size_t stride = 1; !apart(kept) && stride < labelled.size();) {
        stride = next_stride(stride);
        kept = every(stride);
    }

    for (std::size_t i : labelled) ticks[i].labelled = false;
    for (std::size_t i : kept) {
        const double low_edge = position(i) - extent(i) / 2.0;
        const double high_edge = position(i) + extent(i) / 2.0;
        // Applied after thinning, so a label lost at the edge is not replaced by a neighbour that
        // was thinned away.
        if (low_edge < -room.before_low || high_edge > room.length + room.after_high) continue;
        ticks[i].labelled = true;
    }
    return ticks;
}
