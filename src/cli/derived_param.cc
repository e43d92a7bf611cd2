#include "cli/derived_param.h"

namespace {

constexpr std::string_view derived_param_prefix = "Vantile Population_";

}  // namespace

std::string derived_param_for(std::string_view run_id) {
    std::string name(derived_param_prefix);
    name += run_id;
    return name;
}
