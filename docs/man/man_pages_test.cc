// The manual pages against what else describes the options: the README's
// option tables row by row with the same spellings, the classifier's own
// forms, the batch program's usage text; and each page as man shows it,
// rendered by groff without a warning and no wider than a terminal.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/batch_options.h"
#include "cli/option_scan.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using Rows = std::vector<std::vector<std::string>>;  // the spellings of each option row

const fs::path source = CELLCYCLE_SOURCE_DIR;

std::vector<std::string> lines_in(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The words of `text` that are option spellings: "-i", "--input", "--qc-report".
std::vector<std::string> spellings_in(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const bool starts = text[k] == '-' && (k == 0 || text[k - 1] == ' ' || text[k - 1] == ',' ||
                                               text[k - 1] == '`' || text[k - 1] == '"');
        if (!starts) continue;
        std::size_t end = k;
        while (end < text.size() && text[end] == '-') ++end;
        const std::size_t dashes = end - k;
        if (dashes > 2 || end == text.size() ||
            !std::isalpha(static_cast<unsigned char>(text[end])))
            continue;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        found.emplace_back(text.substr(k, end - k));
        k = end;
    }
    return found;
}

// The option rows of the first table after the README heading `heading`.
Rows readme_rows(const std::string& heading) {
    const std::vector<std::string> lines = lines_in(read_file((source / "README.md").string()));
    std::size_t k = 0;
    while (k < lines.size() && lines[k] != heading) ++k;
    while (k < lines.size() && lines[k] != "| option | value |") ++k;
    k += 2;  // the header and its rule
    Rows rows;
    for (; k < lines.size() && lines[k].starts_with("|"); ++k) {
        const std::size_t end = lines[k].find('|', 1);
        rows.push_back(spellings_in(std::string_view(lines[k]).substr(1, end - 1)));
    }
    return rows;
}

// A line of roff without its font changes, hyphen escapes and quotes.
std::string plain_roff(const std::string& line) {
    std::string plain;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (line[k] == '\\' && k + 1 < line.size()) {
            const char next = line[k + 1];
            if (next == '-') {
                plain += '-';
                ++k;
            } else if (next == 'f' && k + 2 < line.size()) {
                k += 2;
            } else if (next == '%' || next == '&') {
                ++k;
            } else {
                plain += line[k];
            }
        } else if (line[k] != '"') {
            plain += line[k];
        }
    }
    return plain;
}

// The option rows of a page's OPTIONS section: the tag line after each .TP.
Rows man_rows(const std::string& page) {
    const std::vector<std::string> lines =
        lines_in(read_file((source / "docs/man" / page).string()));
    Rows rows;
    bool in_options = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].starts_with(".SH")) in_options = lines[k] == ".SH OPTIONS";
        if (!in_options || lines[k] != ".TP" || k + 1 == lines.size()) continue;
        std::string tag = plain_roff(lines[k + 1]);
        const std::size_t space = tag.find(' ');  // the macro: .B, .BR
        rows.push_back(spellings_in(space == std::string::npos ? "" : tag.substr(space + 1)));
    }
    return rows;
}

TEST(ManPagesTest, OptionsAreTheReadmeTables) {
    const Rows classifier = readme_rows("## The command line");
    const Rows batch = readme_rows("## Many samples at once");
    ASSERT_GE(classifier.size(), 10u);
    ASSERT_GE(batch.size(), 8u);
    EXPECT_EQ(man_rows("cellcycle-classify.1"), classifier);
    EXPECT_EQ(man_rows("cellcycle-batch.1"), batch);
}

// Each row is one option of the classifier, with all of its forms.
TEST(ManPagesTest, ClassifierRowsAreItsOptions) {
    for (const std::vector<std::string>& row : readme_rows("## The command line")) {
        ASSERT_FALSE(row.empty());
        std::string joined;
        for (const std::string& spelling : row) joined += (joined.empty() ? "" : "/") + spelling;
        SCOPED_TRACE(joined);
        for (const std::string& spelling : row) {
            const ScanResult scan = scan_options({spelling, "x"}, false);
            ASSERT_FALSE(scan.options.empty()) << spelling;
            std::visit(
                [&](auto id) {
                    EXPECT_EQ(option_spellings(id), joined);
                    if (spelling.starts_with("--")) {
                        EXPECT_EQ(option_label(id), spelling);
                    }
                },
                scan.options.front().id);
        }
    }
}

// The usage text lists the options of the table in its order: its option
// lines begin with two spaces and a dash.
TEST(ManPagesTest, BatchUsageTextHasTheTableAndPointsToThePage) {
    Rows usage;
    const std::string text(batch_usage_text());
    for (const std::string& line : lines_in(text)) {
        if (!line.starts_with("  -")) continue;
        usage.push_back(spellings_in(line.substr(0, line.find("  ", 2))));
    }
    Rows table = readme_rows("## Many samples at once");
    EXPECT_EQ(usage, table);
    EXPECT_NE(text.find("man cellcycle-batch"), std::string::npos);
}

// The first program of that name on PATH, or "" when there is none.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

std::size_t characters(const std::string& line) {
    std::size_t n = 0;
    for (char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

TEST(ManPagesTest, PagesRenderWithoutWarnings) {
    const std::string groff = on_path("groff");
    if (groff.empty()) {
        if (std::getenv("CELLCYCLE_REQUIRE_GROFF") != nullptr) {
            FAIL() << "no groff on PATH, but CELLCYCLE_REQUIRE_GROFF is set";
        }
        GTEST_SKIP() << "no groff on PATH";
    }
    for (const char* page : {"cellcycle-classify.1", "cellcycle-batch.1"}) {
        SCOPED_TRACE(page);
        // Every warning, plain text as man shows it on a terminal of 80 columns.
        const testing_support::ExeResult r = testing_support::run_host_program(
            groff, {"-ww", "-man", "-Tutf8", "-P-cbou", "-rLL=78n",
                    (source / "docs/man" / page).string()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string name = std::string(page).substr(0, std::string(page).size() - 2);
        EXPECT_NE(r.out.find("NAME\n       " + name + " "), std::string::npos) << r.out;
        for (const std::string& line : lines_in(r.out)) {
            EXPECT_LE(characters(line), 80u) << line;
        }
    }
}

}  // namespace
