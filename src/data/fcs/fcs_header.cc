/*
 * Turns the fixed-size start of a data set into a version and six byte offsets. The length is
 * checked first, then the version, and only then are the offset fields read, in one loop driven by
 * a table. The first fault ends the parse with a RunFailure that gives its place in the file.
 * Whether the offsets make sense together is not checked here.
 */
#include "data/fcs/fcs_header.h"

#include <array>

#include "base/error_text.h"
#include "run_failure.h"

namespace {

// The pointer to member lets a single loop store each field in its own place in FcsHeader.
struct OffsetField {
    const char* name;
    std::size_t at;
    std::uint64_t FcsHeader::*member;
};

// The fields follow each other every 8 bytes from byte 10; the last covers bytes 50 to 57 and so
// ends exactly at fcs_header_size.
constexpr std::array<OffsetField, 6> offset_fields{{
    {"TEXT start", 10, &FcsHeader::text_begin},
    {"TEXT end", 18, &FcsHeader::text_end},
    {"DATA start", 26, &FcsHeader::data_begin},
    {"DATA end", 34, &FcsHeader::data_end},
    {"ANALYSIS start", 42, &FcsHeader::analysis_begin},
    {"ANALYSIS end", 50, &FcsHeader::analysis_end},
}};

constexpr std::size_t field_width = 8;

}  // namespace

std::optional<FcsVersion> fcs_version_of(std::string_view first_bytes) {
    // Shorter input is fine: the view is then shorter too and matches no version.
    const std::string_view version = first_bytes.substr(0, 6);
    if (version == "FCS2.0") return FcsVersion::fcs2_0;
    if (version == "FCS3.0") return FcsVersion::fcs3_0;
    if (version == "FCS3.1") return FcsVersion::fcs3_1;
    return std::nullopt;
}

const char* fcs_version_name(FcsVersion version) {
    switch (version) {
        case FcsVersion::fcs2_0: return "FCS2.0";
        case FcsVersion::fcs3_0: return "FCS3.0";
        case FcsVersion::fcs3_1: return "FCS3.1";
    }
    return "FCS";
}

FcsHeader parse_fcs_header(std::string_view bytes, std::uint64_t base, const std::string& path) {
    // The field lookups below rely on this check, since substr throws when it starts past the end.
    if (bytes.size() < fcs_header_size) {
        throw RunFailure(path + ": HEADER at byte " + std::to_string(base) +
                         ": the file ends after " + std::to_string(bytes.size()) + " of its " +
                         std::to_string(fcs_header_size) + " bytes; it is not a valid FCS file");
    }
    const std::optional<FcsVersion> version = fcs_version_of(bytes);
    if (!version) {
        throw RunFailure(path + ": HEADER at byte " + std::to_string(base) + ": '" +
                         error_text(bytes.substr(0, 6)) +
                         "' is not FCS2.0, FCS3.0 or FCS3.1, the versions this reader reads");
    }
    FcsHeader header;
    header.version = *version;
    for (const OffsetField& field : offset_fields) {
        const std::string_view text = bytes.substr(field.at, field_width);
        // Right-justified digits: spaces, then digits, then nothing else
        // (trailing spaces too are taken, as some writers left-justify).
        std::size_t i = 0;
        while (i < text.size() && text[i] == ' ') ++i;
        // A blank field leaves 0. Eight digits reach 99,999,999 at most, so the sum cannot
        // overflow.
        std::uint64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++i;
        }
        while (i < text.size() && text[i] == ' ') ++i;
        // Stopping early means a foreign character: "  12x456" stops at index 4, the x.
        if (i != text.size()) {
            throw RunFailure(path + ": HEADER field " + field.name + " (bytes " +
                             std::to_string(base + field.at) + "-" +
                             std::to_string(base + field.at + field_width - 1) + "): '" +
                             error_text(text) +
                             "' is not a byte offset; it is not a valid FCS file");
        }
        header.*field.member = value;
    }
    return header;
}
