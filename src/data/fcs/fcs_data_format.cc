#include "data/fcs/fcs_data_format.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The byte numbers of a $BYTEORD value, or an empty list when it is not a
// comma-separated list of small whole numbers.
std::vector<unsigned> byte_numbers(std::string_view value) {
    std::vector<unsigned> numbers;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trimmed(value.substr(0, comma));
        if (item.empty() || item.size() > 2) return {};
        unsigned n = 0;
        for (char c : item) {
            if (c < '0' || c > '9') return {};
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        numbers.push_back(n);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return numbers;
}

}  // namespace

FcsDataFormat read_data_format(const FcsText& text, const std::string& path) {
    FcsDataFormat format;

    const FcsKeyword mode = required_keyword(text, "$MODE", path);
    check_exact(mode, path);
    const std::string_view mode_value = trimmed(mode.value);
    if (mode_value != "L" && mode_value != "l") {
        keyword_failure(mode, path,
                        quoted_value(mode.value) +
                            " is not supported: only list mode (L) holds one value per event");
    }

    const FcsKeyword type = required_keyword(text, "$DATATYPE", path);
    check_exact(type, path);
    const std::string_view type_value = trimmed(type.value);
    if (type_value == "I" || type_value == "i") {
        format.type = FcsDataType::integer;
    } else if (type_value == "F" || type_value == "f") {
        format.type = FcsDataType::single_float;
    } else if (type_value == "D" || type_value == "d") {
        format.type = FcsDataType::double_float;
    } else if (type_value == "A" || type_value == "a") {
        keyword_failure(type, path, "ASCII data (A) is not supported; I, F and D are");
    } else {
        keyword_failure(type, path,
                        quoted_value(type.value) + " is not a data type (I, F, D or A)");
    }

    const FcsKeyword order = required_keyword(text, "$BYTEORD", path);
    check_exact(order, path);
    const std::vector<unsigned> numbers = byte_numbers(order.value);
    bool ascending = !numbers.empty(), descending = !numbers.empty();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ascending = ascending && numbers[i] == i + 1;
        descending = descending && numbers[i] == numbers.size() - i;
    }
    if (ascending) {
        format.byte_order = FcsByteOrder::little_endian;
    } else if (descending) {
        format.byte_order = FcsByteOrder::big_endian;
    } else {
        keyword_failure(order, path,
                        "byte order " + quoted_value(order.value) +
                            " is not known; 1,2,3,4 (least significant byte first) and 4,3,2,1 "
                            "(most significant first) are");
    }
    return format;
}
