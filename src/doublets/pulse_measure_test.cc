/*
 * Runs a table of column names through pulse_measure_of and compares each answer, an empty
 * optional standing for a name that does not decide.
 */
#include "doublets/pulse_measure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PulseMeasureTest, TheNameTellsHeightFromWidth) {
    struct Case {
        const char* name;
        std::optional<PulseMeasure> measure;
    };
    // Whole parts count, not letters within them: "pH3-H" is a height by its last part alone,
    // while "H2AX-A" has no part that is just H. The empty name has no parts and so gives nothing.
    const std::vector<Case> cases = {
        {"DAPI-H", PulseMeasure::height},
        {"FL2-H", PulseMeasure::height},
        {"PI-H LIN", PulseMeasure::height},
        {"DNA Height", PulseMeasure::height},
        {"Hoechst_height", PulseMeasure::height},
        {"FL3 Peak", PulseMeasure::height},
        {"pH3-H", PulseMeasure::height},
        {"DAPI-W", PulseMeasure::width},
        {"FL2-Width", PulseMeasure::width},
        {"DAPI w", PulseMeasure::width},
        {"Event_length", PulseMeasure::width},
        {"Event length", PulseMeasure::width},
        // Neither, or both: no guess.
        {"DAPI-A", std::nullopt},
        {"DAPIH", std::nullopt},
        {"Time", std::nullopt},
        {"H2AX-A", std::nullopt},
        {"Width-H", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pulse_measure_of(c.name), c.measure);
    }
}

}  // namespace
