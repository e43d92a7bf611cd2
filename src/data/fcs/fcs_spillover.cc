/*
 * Turns the comma-separated value of a spillover keyword into parameter indices and a row-major
 * vector of doubles, working from the segment's raw bytes. Items walks those bytes twice: count()
 * sizes the value without storing anything, then next() hands out the count, the names and the
 * coefficients in that order, so the reads cannot be reordered. ParameterNames resolves a listed
 * name to its index. The shape is checked before memory is reserved by n, and faults in the
 * matrix's content leave through matrix_failure, which does not return.
 */
#include "data/fcs/fcs_spillover.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "data/cell_value.h"

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The comma-separated items of a value as the segment holds it: the
// delimiter doubled where the value holds it (so that, when the delimiter is
// the comma itself, two commas part the items).
class Items {
  public:
    Items(std::string_view bytes, char delimiter) : bytes_(bytes), delimiter_(delimiter) {}

    // How many items there are.
    std::size_t count() const {
        // Starts at one because k separators part k + 1 items; an empty value is one empty item,
        // as next() reads it too.
        std::size_t n = 1;
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            if (bytes_[i] != ',') continue;
            if (delimiter_ == ',') ++i;  // the comma's double
            ++n;
        }
        return n;
    }

    // The next item, its doubled delimiters read as one; false after the last.
    bool next(std::string& item) {
        if (done_) return false;
        item.clear();
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_];
            if (c == ',') {
                // With the comma as delimiter, 1,,2 is two items; with another delimiter it is
                // three, the middle one empty.
                pos_ += delimiter_ == ',' ? 2 : 1;
                return true;
            }
            item.push_back(c);
            pos_ += c == delimiter_ && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == c ? 2 : 1;
        }
        // The last item is ended by the end of the bytes, not by a comma, so this call still
        // succeeds and the next one returns false.
        done_ = true;
        return true;
    }

  private:
    std::string_view bytes_;
    char delimiter_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

[[noreturn]] void matrix_failure(const FcsKeyword& keyword, const std::string& path,
                                 const std::string& what) {
    keyword_failure(keyword, path, "the spillover matrix " + what + uncompensated_hint);
}

// The parameters by $PnN, as written and with spaces around them removed:
// the first of equal names.
struct ParameterNames {
    // Both maps key on views into the params' names, so those must stay in place while this lives.
    // emplace leaves an existing key alone, which is how the first of equal names wins.
    std::unordered_map<std::string_view, std::size_t> exact, bare;

    explicit ParameterNames(const std::vector<FcsParameter>& params) {
        for (std::size_t i = 0; i < params.size(); ++i) exact.emplace(params[i].name, i);
        for (std::size_t i = 0; i < params.size(); ++i) bare.emplace(trimmed(params[i].name), i);
    }

    std::optional<std::size_t> find(std::string_view name) const {
        // The name as written goes first, so that parameters 'A' and 'A ' can each be found;
        // trimmed, both would give the first.
        if (auto it = exact.find(name); it != exact.end()) return it->second;
        if (auto it = bare.find(trimmed(name)); it != bare.end()) return it->second;
        return std::nullopt;
    }
};

}  // namespace

std::optional<FcsSpillover> read_spillover(const FcsText& text,
                                           const std::vector<FcsParameter>& params,
                                           const std::string& path) {
    std::optional<FcsRawKeyword> raw;
    for (const char* name : spillover_keywords) {
        // Throws when the file gives this keyword two different values. Names after the first one
        // found are not looked up.
        raw = find_raw_keyword(text, name, path);
        if (raw) break;
    }
    if (!raw) return std::nullopt;
    const FcsKeyword& keyword = raw->keyword;
    check_exact(keyword, path);

    Items items(raw->bytes, text.delimiter);
    const std::size_t item_count = items.count();
    std::string item;
    items.next(item);
    const CellValue count = classify_cell(item);
    if (count.kind != CellKind::integer || count.integer < 0) {
        matrix_failure(
            keyword, path,
            "begins with " + quoted_value(item) + ", not with the number of parameters it lists");
    }
    const std::size_t n = static_cast<std::size_t>(count.integer);
    // Leaves before the divisions by n below; fields after a count of 0 are not looked at.
    if (n == 0) return std::nullopt;
    // n names and n * n values after the count; n is bounded by the fields
    // present before anything is sized by it.
    const std::size_t fields = item_count - 1;
    // Asks for fields == n + n * n without forming n * n, which a huge count could overflow; n >
    // fields comes first so that fields - n cannot wrap. For 2,A,B,1,0,0,1,5 fields is 7: 5 / 2 is
    // 2, but 5 % 2 is 1, so it is refused.
    if (n > fields || (fields - n) / n != n || (fields - n) % n != 0) {
        const std::size_t names = n < fields ? n : fields;
        const std::size_t values = fields - names;
        std::string what = "lists " + std::to_string(n) + " parameters, so it needs " +
                           std::to_string(n) + " names and " +
                           (n <= 1'000'000 ? std::to_string(n * n) : std::string("n x n")) +
                           " values, but holds " + std::to_string(names) + " names and ";
        what += values == 0 ? std::string("no values") : std::to_string(values) + " values";
        matrix_failure(keyword, path, what);
    }
    // From here on n * n is at most 4,194,304, which bounds the reserves below.
    if (n > fcs_max_spillover_parameters) {
        matrix_failure(keyword, path,
                       "lists " + std::to_string(n) +
                           " parameters, more than this reader "
                           "compensates with (" +
                           std::to_string(fcs_max_spillover_parameters) + ")");
    }

    FcsSpillover matrix;
    matrix.keyword = keyword;
    matrix.params.reserve(n);
    const ParameterNames names(params);
    std::vector<bool> listed(params.size(), false);
    for (std::size_t i = 0; i < n; ++i) {
        items.next(item);
        const std::optional<std::size_t> param = names.find(item);
        if (!param) {
            matrix_failure(keyword, path,
                           "names parameter " + quoted_value(item) +
                               ", which the file does not have (no $PnN is that name)");
        }
        // Repeats are told by index, not by spelling, so 'A' and ' A' that resolve to one
        // parameter count as twice.
        if (listed[*param]) {
            matrix_failure(keyword, path, "names parameter " + quoted_value(item) + " twice");
        }
        listed[*param] = true;
        matrix.params.push_back(*param);
    }
    matrix.values.reserve(n * n);
    for (std::size_t k = 0; k < n * n; ++k) {
        // The result of next() needs no check, here or for the names: the shape check has shown
        // that the items are there.
        items.next(item);
        const CellValue v = classify_cell(item);
        if ((v.kind != CellKind::integer && v.kind != CellKind::floating) ||
            !std::isfinite(v.floating)) {
            // k counts from 0 and the report from 1: with n = 2, k = 2 is row 2, column 1.
            matrix_failure(keyword, path,
                           "holds " + quoted_value(item) + " in row " + std::to_string(k / n + 1) +
                               ", column " + std::to_string(k % n + 1) + ", which is not a number");
        }
        matrix.values.push_back(v.floating);
    }
    return matrix;
}
