// Every FCS file of tests/data/fcs/ that instruments wrote, written back with
// its events labelled and read again by the project's reader: the same
// values bit for bit, as stored and compensated, the same keywords, and a
// file that the reader reads without a note.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fcs_out/fcs_out.h"
#include "fcs_out_check.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

using namespace testing_support;

const std::string data_dir = std::string(CELLCYCLE_SOURCE_DIR) + "/tests/data/fcs/";

// The files of the folder's manifest that are FCS files.
std::vector<std::string> fcs_files() {
    std::ifstream in(data_dir + "manifest.tsv");
    std::string line;
    std::getline(in, line);  // the header
    std::vector<std::string> files;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(tab + 1, 3, "FCS") == 0)
            files.push_back(line.substr(0, tab));
    }
    return files;
}

// Keywords the written file gives anew, or leaves out as its own.
bool written_anew(const std::string& name) {
    static const char* const anew[] = {
        "$BEGINANALYSIS", "$ENDANALYSIS", "$BEGINSTEXT", "$ENDSTEXT", "$BEGINDATA", "$ENDDATA",
        "$NEXTDATA",      "$BYTEORD",     "$DATATYPE",   "$PAR",      "$TOT",       "$ORIGINALITY"};
    for (const char* a : anew) {
        if (name == a) return true;
    }
    if (name.size() > 3 && name.compare(0, 2, "$P") == 0 && name[2] >= '1' && name[2] <= '9') {
        const char last = name.back();
        return last == 'N' || last == 'B' || last == 'E' || last == 'R';
    }
    return false;
}

TEST(FcsOutRealFilesTest, EveryInstrumentsFileRoundTrips) {
    const std::vector<std::string> files = fcs_files();
    ASSERT_GE(files.size(), 15u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TempDir dir;
        const std::string input = data_dir + file;
        const std::string output = dir.file("out.fcs");
        const EventData data = classified_input(input, {"."});
        write_fcs_out(fcs_out_settings(input, output), data);

        expect_written_events(all_parameters(input), data.table.phase, output);
        std::vector<Column> compensated;
        try {
            compensated = all_parameters(input, Compensation::apply);
        } catch (const RunFailure&) {
            // A matrix that cannot be applied is carried as it is.
            EXPECT_THROW(all_parameters(output, Compensation::apply), RunFailure);
        }
        if (!compensated.empty()) {
            const std::vector<Column> written = all_parameters(output, Compensation::apply);
            for (std::size_t k = 0; k < compensated.size(); ++k) {
                expect_same_column(compensated[k], written[k], "compensated parameter");
            }
        }

        // The input's keywords with a value, each carried with its first value.
        const std::map<std::string, std::string> carried = keyword_map(output);
        for (const auto& [name, value] : keyword_map(input)) {
            if (value.empty() || written_anew(name)) continue;
            ASSERT_EQ(carried.count(name), 1u) << name;
            EXPECT_EQ(carried.at(name), value) << name;
        }
        EXPECT_EQ(carried.at("$ORIGINALITY"), "Appended");

        const EventData again = classified_input(output, {"."});
        EXPECT_TRUE(again.input_notes.empty()) << again.input_notes.front();
        EXPECT_EQ(again.fcs->version, "FCS3.1");
        EXPECT_EQ(again.fcs->spillover_keyword, data.fcs->spillover_keyword);
    }
}

}  // namespace
