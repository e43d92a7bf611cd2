// The HEADER of an FCS data set: the version and the byte offsets of its
// TEXT, DATA and ANALYSIS segments, eight ASCII digits each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class FcsVersion { fcs2_0, fcs3_0, fcs3_1 };

// Bytes of the HEADER that every version has: the six-character version,
// four spaces and six offset fields of eight characters.
inline constexpr std::size_t fcs_header_size = 58;

struct FcsHeader {
    FcsVersion version = FcsVersion::fcs3_1;
    // Offsets of the first and last byte of each segment, from the start of
    // the data set. A field that is blank or 0 reads as 0: for the DATA and
    // ANALYSIS segments that leaves the offsets to the TEXT keywords.
    std::uint64_t text_begin = 0;
    std::uint64_t text_end = 0;
    std::uint64_t data_begin = 0;
    std::uint64_t data_end = 0;
    std::uint64_t analysis_begin = 0;
    std::uint64_t analysis_end = 0;
};

// The version named by the first six bytes, when they are "FCS2.0", "FCS3.0"
// or "FCS3.1".
std::optional<FcsVersion> fcs_version_of(std::string_view first_bytes);

// "FCS2.0", "FCS3.0" or "FCS3.1".
const char* fcs_version_name(FcsVersion version);

// Reads the HEADER from `bytes`, the first fcs_header_size bytes of the data
// set, which starts at file offset `base`. Each offset field holds digits,
// right-justified with spaces (leading zeros too are accepted). Throws
// RunFailure naming `path`, the field and its byte offset, and that the file
// is not a valid FCS file (or, for another version, not one that is read).
FcsHeader parse_fcs_header(std::string_view bytes, std::uint64_t base, const std::string& path);
