// The overview's thumbnails: every classified sample's DNA against S-marker
// density plot over the same axes, so that the wells of a plate compare at a
// glance.
#pragma once

#include <vector>

#include "batch/sample_run.h"

// Draws the figure of every outcome that holds a sketch, at thumbnail_size,
// over axes shared by all of them (shared_axis of their own axes), and lets
// the sketches go. Outcomes without a sketch keep their figure.
void draw_thumbnails(std::vector<SampleOutcome>& outcomes);
