#include "base/error_text.h"

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

std::string error_text(std::string_view text, std::size_t limit) {
    bool cut = false;
    if (text.size() > limit) {
        std::size_t end = limit;
        // Back up over continuation bytes so that no character is split.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string result;
    result.reserve(text.size() + 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': result += "\\n"; break;
            case '\r': result += "\\r"; break;
            case '\t': result += "\\t"; break;
            case '\0': result += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    result += "\\x";
                    result += hex_digits[byte >> 4];
                    result += hex_digits[byte & 0xF];
                } else {
                    result += c;
                }
        }
    }
    if (cut) result += "...";
    return result;
}
