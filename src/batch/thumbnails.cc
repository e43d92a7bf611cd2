/*
 * Draws the thumbnails of a batch on common axes: the scales of all sketches are gathered first,
 * then each sketch becomes an SVG figure and is released.
 */
#include "batch/thumbnails.h"

#include "parallel/for_each_index.h"
#include "report/density_sketch.h"

void draw_thumbnails(std::vector<SampleOutcome>& outcomes) {
    std::vector<AxisScale> xs;
    std::vector<AxisScale> ys;
    for (const SampleOutcome& outcome : outcomes) {
        if (!outcome.sketch) continue;
        xs.push_back(outcome.sketch->x);
        ys.push_back(outcome.sketch->y);
    }
    const AxisScale x = shared_axis(xs);
    const AxisScale y = shared_axis(ys);
    // Each call changes only its own outcome; the shared axes must be final by now.
    parallel_for_each_index(outcomes.size(), 8, [&](std::size_t k) {
        SampleOutcome& outcome = outcomes[k];
        if (!outcome.sketch) return;
        outcome.figure = sketch_figure(*outcome.sketch, x, y, thumbnail_size).svg;
        outcome.sketch.reset();
    });
}
