#include "output/csv_field.h"

bool csv_field_needs_quotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

void append_csv_field(std::string& out, std::string_view field) {
    if (!csv_field_needs_quotes(field)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (std::size_t start = 0;;) {
        std::size_t quote = field.find('"', start);
        if (quote == std::string_view::npos) {
            out.append(field.substr(start));
            break;
        }
        out.append(field.substr(start, quote + 1 - start));
        out.push_back('"');
        start = quote + 1;
    }
    out.push_back('"');
}
