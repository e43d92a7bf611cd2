// The HEADER: a file cut short inside it, offset fields that are not
// numbers, a TEXT segment inside it or past the end, a version not read.
#include "data/fcs/fcs_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fcs_read_helpers.h"

namespace {

using testing_support::failure_of_bytes;
using testing_support::fcs_bytes;
using testing_support::three_channels;

TEST(FcsHeaderTest, FaultsNameTheField) {
    // The HEADER itself.
    const std::string good = fcs_bytes({three_channels()});
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const std::vector<std::pair<std::string, std::string>> header_cases = {
        {good.substr(0, 30), "data.fcs: HEADER at byte 0: the file ends after 30 of its 58 bytes"},
        {patched(18, "  12x456"),
         "data.fcs: HEADER field TEXT end (bytes 18-25): '  12x456' is not a byte offset"},
        {patched(10, "      20"), "puts the TEXT segment at byte 20, inside the HEADER"},
        {patched(18, "  999999"), "TEXT segment (bytes 256-999999) ends past the end of the file"},
        {patched(0, "FCS3.2"), "'FCS3.2' is not FCS2.0, FCS3.0 or FCS3.1"},
    };
    for (const auto& [bytes, report] : header_cases) {
        const std::string got = failure_of_bytes(bytes, {"A"});
        EXPECT_NE(got.find(report), std::string::npos) << got;
    }
}

}  // namespace
