// The fixed lines of the console protocol on standard output, in the order in
// which a run can print them. The phase count's lines are made in
// output/results.cc.
#pragma once

#include <string_view>

// The analysis host reads these texts as they are: not a byte of them may change.
inline constexpr std::string_view banner_line = "Running Python Script:\n";
inline constexpr std::string_view reading_cml_line = "\tReading CML...\n";
inline constexpr std::string_view command_line_error_line =
    "\t\tCommand Line Error: You are missing or including incorrect arguments.\n";
// Each message is three lines and then one empty line.
inline constexpr std::string_view missing_input_message =
    "No input file was provided.\n"
    "You need to specify an input file\n"
    "(e.g. -i path/to/your/file/data.fcs)\n"
    "\n";
inline constexpr std::string_view missing_output_message =
    "No output file was provided.\n"
    "You need to specify an output file\n"
    "(e.g. -o path/to/your/file/results.csv)\n"
    "\n";
inline constexpr std::string_view reading_data_line = "\tReading Data...\n";
inline constexpr std::string_view preprocessing_line = "\tPreprocessing Data...\n";
inline constexpr std::string_view clustering_line = "\tClustering...\n";
inline constexpr std::string_view classifying_line = "\tClassifying...\n";
inline constexpr std::string_view complete_line = "Complete\n";
inline constexpr std::string_view files_saved_line = "Files saved\n";
