/*
 * Builds the list of parameters from the TEXT keywords and checks each value before anything
 * depends on it. $PAR sets the number of parameters; then each one gets its width, name and stain
 * and, for integer data only, its range, mask, amplification and gain. The mask and the word size
 * are derived from $PnR and $PnB by two helpers. The code after each keyword_failure call counts
 * on that call not returning.
 */
#include "data/fcs/fcs_parameters.h"

#include <cmath>
#include <string_view>

#include "data/cell_value.h"
#include "run_failure.h"

namespace {

// Parameters are numbered from 1 in keywords: key(3, 'B') is "$P3B".
std::string key(std::size_t n, char letter) { return "$P" + std::to_string(n) + letter; }

// $PnE: two numbers from 0 up, separated by a comma.
void read_amplification(const FcsKeyword& keyword, FcsParameter& p, const std::string& path) {
    check_exact(keyword, path);
    const std::string_view value = keyword.value;
    const std::size_t comma = value.find(',');
    const std::string bad = quoted_value(value) +
                            " is not two numbers from 0 up, f1,f2 (decades and the value of "
                            "channel 0)";
    // Exactly one comma must be there: "4" and "4,1,0" both fail.
    if (comma == std::string_view::npos || value.find(',', comma + 1) != std::string_view::npos) {
        keyword_failure(keyword, path, bad);
    }
    const CellValue f1 = classify_cell(value.substr(0, comma));
    const CellValue f2 = classify_cell(value.substr(comma + 1));
    for (const CellValue& f : {f1, f2}) {
        // A number written without a fraction is accepted too, and its value is read from
        // `floating` like the others.
        if ((f.kind != CellKind::integer && f.kind != CellKind::floating) ||
            !std::isfinite(f.floating) || f.floating < 0.0) {
            keyword_failure(keyword, path, bad);
        }
    }
    // "3,2" gives 3 decades from 2, "4,0" gives 4 decades from 1, and "0,5" is linear, with
    // log_zero left at 1.
    p.decades = f1.floating;
    // A linear channel (f1 of 0) has no value for channel 0; files in use
    // write f2 as 0 on logarithmic channels too, meaning 1.
    p.log_zero = f1.floating > 0.0 && f2.floating != 0.0 ? f2.floating : 1.0;
}

}  // namespace

// Finds the smallest power of two that reaches the range, then limits it to the stored width. 1000
// and 1024 both need 10 bits and give 1023, 1025 gives 2047, and 1000 in 8 bits gives 255. A range
// of 1 or less gives a mask of 0.
std::uint64_t range_mask(double range, unsigned bits) {
    unsigned b = 0;
    while (b < 64 && std::ldexp(1.0, static_cast<int>(b)) < range) ++b;
    const unsigned kept = b < bits ? b : bits;
    // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
    return kept >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << kept) - 1;
}

// Whole bytes are kept as they are, so 24 bits take 3 bytes. Other widths go up to the next of 1,
// 2, 4 or 8 bytes: 10 bits take 2, 20 take 4 and 33 take 8.
unsigned word_bytes_for(unsigned bits) {
    if (bits % 8 == 0) return bits / 8;
    for (unsigned bytes : {1u, 2u, 4u}) {
        if (bits < 8 * bytes) return bytes;
    }
    return 8;
}

std::vector<FcsParameter> read_parameters(const FcsText& text, FcsVersion version, FcsDataType type,
                                          const std::string& path) {
    const FcsKeyword par = required_keyword(text, "$PAR", path);
    const std::uint64_t count = whole_number_value(par, path);
    if (count == 0) keyword_failure(par, path, "a data set needs at least one parameter");
    // Every parameter has at least its $PnB, so a count beyond the keywords
    // present is a fault, found before anything is sized by it.
    if (count > text.keyword_count) {
        keyword_failure(par, path,
                        std::to_string(count) + " parameters, but the TEXT holds only " +
                            std::to_string(text.keyword_count) + " keywords");
    }
    if (count > fcs_max_parameters) {
        keyword_failure(par, path,
                        std::to_string(count) + " parameters, more than this reader reads (" +
                            std::to_string(fcs_max_parameters) + ")");
    }

    // The count is used as a size only after all three checks have passed.
    std::vector<FcsParameter> params(static_cast<std::size_t>(count));
    for (std::size_t n = 1; n <= params.size(); ++n) {
        FcsParameter& p = params[n - 1];

        const FcsKeyword bits = required_keyword(text, key(n, 'B'), path);
        const std::uint64_t b = whole_number_value(bits, path);
        if (type == FcsDataType::single_float && b != 32) {
            keyword_failure(bits, path,
                            "F data stores 32 bits per value, not " + quoted_value(bits.value));
        }
        if (type == FcsDataType::double_float && b != 64) {
            keyword_failure(bits, path,
                            "D data stores 64 bits per value, not " + quoted_value(bits.value));
        }
        // Tested on the 64-bit value, before it is narrowed to unsigned, so that a huge width
        // cannot wrap to a small one.
        if (b == 0 || b > 64) {
            keyword_failure(
                bits, path,
                "integer values of 1 to 64 bits are supported, not " + quoted_value(bits.value));
        }
        p.bits = static_cast<unsigned>(b);
        p.word_bytes = word_bytes_for(p.bits);

        if (const std::optional<FcsKeyword> name = find_keyword(text, key(n, 'N'), path)) {
            check_exact(*name, path);
            p.name = name->value;
        } else if (version != FcsVersion::fcs2_0) {
            // Called only for its failure, as the lookup above has already found no name. FCS2.0
            // files may leave the name out, and it then stays empty.
            required_keyword(text, key(n, 'N'), path);
        }
        if (const std::optional<FcsKeyword> stain = find_keyword(text, key(n, 'S'), path)) {
            p.stain = stain->value;
        }

        // F and D data use no mask or scaling from the keywords, so those fields keep their
        // defaults and $PnR, $PnE and $PnG are not even looked up.
        if (type != FcsDataType::integer) continue;

        const FcsKeyword range = required_keyword(text, key(n, 'R'), path);
        p.range = number_value(range, path);
        // Written as a negated comparison so that NaN is refused as well.
        if (!(p.range > 0.0)) keyword_failure(range, path, "a range must be above 0");
        p.mask = range_mask(p.range, p.bits);

        if (const std::optional<FcsKeyword> amp = find_keyword(text, key(n, 'E'), path)) {
            read_amplification(*amp, p, path);
        }
        // A missing $PnG leaves the default gain; one that is present must be above 0.
        if (const std::optional<FcsKeyword> gain = find_keyword(text, key(n, 'G'), path)) {
            const double g = number_value(*gain, path);
            if (!(g > 0.0)) keyword_failure(*gain, path, "a gain must be above 0");
            p.gain = g;
        }
    }
    return params;
}
