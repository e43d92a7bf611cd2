// $MODE, $DATATYPE and $BYTEORD: the reports of the forms that are not read.
#include "data/fcs/fcs_data_format.h"

#include <gtest/gtest.h>

#include "fcs_read_helpers.h"

namespace {

using testing_support::expect_fault_reports;
using testing_support::FcsDataSet;
using testing_support::remove_keyword;
using testing_support::set_keyword;

// Each row pairs one change to a data set with the text its report must hold.
TEST(FcsDataFormatTest, FaultsNameTheKeyword) {
    // The byte numbers in the reports depend on the order and length of the keywords before them.
    // $BYTEORD stands at 257; its name and delimiter take 9 bytes and its seven-character value
    // and delimiter 8, so $DATATYPE stands at 274. Another 10 and 2 bytes put $MODE at 286. Adding
    // a keyword ahead of these, or lengthening a value, moves the numbers.
    expect_fault_reports({
        {"no $DATATYPE", [](FcsDataSet& s) { remove_keyword(s, "$DATATYPE"); },
         "no $DATATYPE keyword"},
        {"no $BYTEORD", [](FcsDataSet& s) { remove_keyword(s, "$BYTEORD"); },
         "no $BYTEORD keyword"},
        {"no $MODE", [](FcsDataSet& s) { remove_keyword(s, "$MODE"); }, "no $MODE keyword"},
        {"histogram mode", [](FcsDataSet& s) { set_keyword(s, "$MODE", "C"); },
         "keyword $MODE (byte 286): 'C' is not supported"},
        {"ASCII data", [](FcsDataSet& s) { set_keyword(s, "$DATATYPE", "A"); },
         "keyword $DATATYPE (byte 274): ASCII data (A) is not supported"},
        {"unknown data type", [](FcsDataSet& s) { set_keyword(s, "$DATATYPE", "Q"); },
         "'Q' is not a data type"},
        {"mixed byte order", [](FcsDataSet& s) { set_keyword(s, "$BYTEORD", "3,4,1,2"); },
         "keyword $BYTEORD (byte 257): byte order '3,4,1,2' is not known"},
        {"byte order of words", [](FcsDataSet& s) { set_keyword(s, "$BYTEORD", "big"); },
         "byte order 'big' is not known"},
    });
}

}  // namespace
