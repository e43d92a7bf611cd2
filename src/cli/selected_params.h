// The selected-parameters value of the command line into its list of
// parameter name patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Removes every '[' and ']', then splits at each ", " (a comma and one
// space). Nothing else is trimmed or dropped: "A,  B" gives "A" and " B",
// "A, " gives "A" and "", and an empty value gives one empty pattern.
std::vector<std::string> split_selected_params(std::string_view value);
