// Choosing parameters: by short name, then by stain name.
#include "data/fcs/fcs_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fcs_read_helpers.h"

namespace {

using testing_support::channel;
using testing_support::failure_of;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::read_sets;
using testing_support::values_of;
using Events = testing_support::FcsEvents;

// The single event gives each parameter its own number, so a value shows which one was taken, even
// between the two named FL1-A (1 and 3).
TEST(FcsSelectTest, ParametersByShortNameThenStainName) {
    std::vector<FcsChannel> channels = {channel("FL1-A", 16), channel("FL2-A", 16),
                                        channel("FL1-A", 16), channel("SSC-A", 16)};
    channels[0].stain = "DAPI";
    channels[1].stain = "EdU-A";
    channels[3].stain = "FL2 \xB5m";  // Latin-1, as older instruments write it
    const Events events = {{1, 2, 3, 4}};
    // EdU and DAPI match no short name and fall back to stains, giving parameters 1 and 0. The
    // UTF-8 micro sign finds the Latin-1 stain of parameter 3 only because names are converted
    // before the search. FL2 also begins that stain, but the short name FL2-A is found first.
    EventData data = read_sets({fcs_list_mode('I', false, channels, events)},
                               {"EdU", "FL1", "-A", "DAPI", "\xC2\xB5", "FL2", "SSC-A"});
    // A $PnN match wins over an earlier $PnS one; the first of two equal
    // names is the one taken.
    EXPECT_EQ(data.feature_names, (std::vector<std::string>{"FL2-A", "FL1-A", "FL1-A", "FL1-A",
                                                            "SSC-A", "FL2-A", "SSC-A"}));
    const std::vector<double> expected = {2, 1, 1, 1, 4, 2, 4};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(values_of(data.table.params[k]), (std::vector<double>{expected[k]})) << k;
    }
    // FL1 matches, so the failure comes from the second pattern alone. Only three stains are
    // listed, as the third channel has none.
    EXPECT_EQ(failure_of(fcs_list_mode('I', false, channels, events), {"FL1", "PE"}),
              "pattern 'PE' matches no parameter, neither by short name ($PnN) nor by stain name "
              "($PnS); the 4 short names ($PnN) are 'FL1-A', 'FL2-A', 'FL1-A', 'SSC-A'; the 3 "
              "stain names ($PnS) are 'DAPI', 'EdU-A', 'FL2 \xC2\xB5m'");
    // Just this part is compared, leaving the rest of the report's wording free.
    EXPECT_NE(failure_of(fcs_list_mode('I', false, channels, events), {"("})
                  .find("pattern '(': invalid regular expression"),
              std::string::npos);
}

}  // namespace
