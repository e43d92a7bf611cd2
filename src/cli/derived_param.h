// The name of the derived parameter column, formed from the run identifier.
#pragma once

#include <string>
#include <string_view>

// "Vantile Population_" followed by `run_id`, exactly as given.
std::string derived_param_for(std::string_view run_id);
