#include "report/report_number.h"

#include <cmath>
#include <cstdio>

namespace {

// Inserts a comma between every three digits of the whole part of `text`.
std::string group_thousands(const std::string& text) {
    std::size_t start = text.empty() || text[0] != '-' ? 0 : 1;
    std::size_t end = text.find('.');
    if (end == std::string::npos) end = text.size();
    std::string result = text.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        result += text[i];
        const std::size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) result += ',';
    }
    result += text.substr(end);
    return result;
}

}  // namespace

std::string format_count(std::size_t n) { return group_thousands(std::to_string(n)); }

std::string format_fixed(double x, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    std::string text = buffer;
    // A value that rounds to zero from below reads "-0.0"; write it plain.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string format_grouped(double x, int decimals) {
    return group_thousands(format_fixed(x, decimals));
}

std::string format_value(double x) {
    if (!std::isfinite(x)) return std::isnan(x) ? "n/a" : (x > 0 ? "inf" : "-inf");
    int decimals = 0;
    const double magnitude = std::fabs(x);
    if (magnitude < 1000.0) {
        decimals = magnitude == 0.0 ? 0 : 3 - static_cast<int>(std::floor(std::log10(magnitude)));
        if (decimals < 0) decimals = 0;
        if (decimals > 3) decimals = 3;
    }
    return group_thousands(format_fixed(x, decimals));
}

std::string format_percent(double x) { return format_fixed(x, 1) + "%"; }
