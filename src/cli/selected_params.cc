#include "cli/selected_params.h"

std::vector<std::string> split_selected_params(std::string_view value) {
    std::string bare;
    bare.reserve(value.size());
    for (char c : value) {
        if (c != '[' && c != ']') bare.push_back(c);
    }

    std::vector<std::string> patterns;
    std::string_view rest = bare;
    for (;;) {
        std::size_t cut = rest.find(", ");
        if (cut == std::string_view::npos) break;
        patterns.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 2);
    }
    patterns.emplace_back(rest);
    return patterns;
}
