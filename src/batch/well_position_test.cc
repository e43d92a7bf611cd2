#include "batch/well_position.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(WellPositionTest, NamesAndTheWellsTheyCarry) {
    struct Case {
        const char* name;
        const char* well;  // null: none
    };
    const std::vector<Case> cases = {
        {"A1", "A1"},
        {"A01", "A1"},
        {"H12", "H12"},
        {"P24", "P24"},
        {"I1", "I1"},
        {"plate1_B07", "B7"},
        {"B07_plate1", "B7"},
        {"exp-D10-dapi", "D10"},
        {"2024.01.15 F6", "F6"},
        {"well (E5)", "E5"},
        {"[K13]", "K13"},
        {"Specimen_001_C3_C03_002", "C3"},
        {"A1_P24", "P24"},
        {"A1 copy", "A1"},
        {"plate_A10.run2", "A10"},
        {"", nullptr},
        {"plate", nullptr},
        {"plateA01", nullptr},
        {"A01plate", nullptr},
        {"A1B2", nullptr},
        {"a1", nullptr},
        {"Q1", nullptr},
        {"A0", nullptr},
        {"A00", nullptr},
        {"A25", nullptr},
        {"A001", nullptr},
        {"A010", nullptr},
        {"A123", nullptr},
        {"A", nullptr},
        {"_A_1_", nullptr},
        {"A+1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WellPosition> well = well_position(c.name);
        if (c.well == nullptr) {
            EXPECT_EQ(well, std::nullopt);
        } else {
            ASSERT_NE(well, std::nullopt);
            EXPECT_EQ(well_label(*well), c.well);
        }
    }
    EXPECT_EQ(well_position("C03"), (WellPosition{2, 2}));
}

TEST(WellPositionTest, PlateFormatFromTheWellsNamed) {
    const PlateLayout small = plate_layout({"x_A1", "x_H12", "blank", "x_D6"});
    EXPECT_EQ(small.rows, 8u);
    EXPECT_EQ(small.columns, 12u);
    EXPECT_EQ(small.unplaced, std::vector<std::size_t>{2});
    ASSERT_EQ(small.wells.size(), 4u);
    EXPECT_EQ(small.wells[1], (WellPosition{7, 11}));
    EXPECT_EQ(small.wells[2], std::nullopt);
    EXPECT_TRUE(small.note.empty());

    for (const char* beyond : {"x_I1", "x_A13", "P24"}) {
        SCOPED_TRACE(beyond);
        const PlateLayout large = plate_layout({"x_A1", beyond});
        EXPECT_EQ(large.rows, 16u);
        EXPECT_EQ(large.columns, 24u);
    }

    const PlateLayout clash = plate_layout({"x_A1", "y_B2", "z_A01"});
    EXPECT_EQ(clash.rows, 0u);
    EXPECT_EQ(clash.note, "no plate map: samples x_A1 and z_A01 both name well A1");
    EXPECT_EQ(clash.wells, std::vector<std::optional<WellPosition>>(3));

    const PlateLayout none = plate_layout({"control", "treated"});
    EXPECT_EQ(none.rows, 0u);
    EXPECT_TRUE(none.note.empty());
}

}  // namespace
