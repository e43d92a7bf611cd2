// What the report shows of an FCS input besides its events: the file's own
// account of where it comes from, and how its spillover matrix was used.
#pragma once

#include <cstddef>
#include <string>

struct FcsFileFacts {
    std::string version;     // "FCS2.0", "FCS3.0" or "FCS3.1"
    std::string cytometer;   // $CYT; "" when the file has none (so for each below)
    std::string date;        // $DATE
    std::string begin_time;  // $BTIM
    std::string source;      // $SRC
    std::string tube;        // a tube or well name (tube_keyword)
    std::string tube_keyword;
    // Compensation: the keyword of the file's spillover matrix ("" when it
    // has none), how many parameters it lists, and how many of the selected
    // parameters it compensated (0 with --no-compensation).
    bool compensation_off = false;  // --no-compensation
    std::string spillover_keyword;
    std::size_t spillover_parameters = 0;
    std::size_t compensated_selected = 0;
};
