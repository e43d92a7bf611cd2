#include "cli/thread_count.h"

#include <string>

#include "base/error_text.h"
#include "run_failure.h"

std::size_t parse_thread_count(std::string_view value, std::string_view option) {
    std::size_t count = 0;
    bool valid = !value.empty();
    for (char c : value) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        count = count * 10 + static_cast<std::size_t>(c - '0');
        if (count > max_thread_count) {
            valid = false;
            break;
        }
    }
    if (!valid || count == 0) {
        throw RunFailure("option " + std::string(option) + ": \"" + error_text(value) +
                         "\" is not a whole number of threads from 1 to " +
                         std::to_string(max_thread_count));
    }
    return count;
}
