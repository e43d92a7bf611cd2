#include "output/output_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "output/results.h"
#include "parallel/thread_limit.h"
#include "test_support.h"

namespace {

// Many blocks of lines (and a last block cut short) with every kind of
// derived value and event number: one thread and several give the same text,
// which is the lines of the events in order.
TEST(OutputCsvTest, SameTextOnEveryThreadCount) {
    const std::size_t events = 40000 + 123;
    const Phase cycle[] = {Phase::g1, Phase::s_early, Phase::g1_2, Phase::outliers, Phase::m};
    for (ColumnType type : {ColumnType::integer, ColumnType::floating, ColumnType::text}) {
        FeatureTable table;
        table.num_events = events;
        table.phase.resize(events);
        for (std::size_t i = 0; i < events; ++i) {
            if (i % 13 != 0) table.phase[i] = cycle[i % std::size(cycle)];
        }
        Column numbers;
        numbers.name = "EventNumberDP";
        numbers.type = type;
        for (std::size_t i = 0; i < events; ++i) {
            switch (type) {
                case ColumnType::integer:
                    numbers.integers.push_back(static_cast<std::int64_t>(i) - 5);
                    break;
                case ColumnType::floating:
                    numbers.doubles.push_back(i % 17 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                                          : static_cast<double>(i) * 0.25);
                    break;
                case ColumnType::text:
                    if (i % 19 == 0) {
                        numbers.texts.emplace_back(std::nullopt);
                    } else {
                        std::string text = std::to_string(i);
                        if (i % 7 == 0) text.append(",\"");  // quoted when written
                        numbers.texts.emplace_back(std::move(text));
                    }
                    break;
            }
        }
        add_derived_column(table, "Vantile Population_3");
        add_event_numbers(table, numbers);

        const std::string one = with_thread_limit(1, [&] { return output_csv_text(table); });
        const std::vector<std::string> lines = testing_support::lines_of(one);
        ASSERT_EQ(lines.size(), events + 1);
        EXPECT_EQ(lines[0], "EventNumberDP,Vantile Population_3");
        for (std::size_t threads : {2u, 3u, 8u}) {
            EXPECT_EQ(with_thread_limit(threads, [&] { return output_csv_text(table); }), one)
                << threads << " threads";
        }
        // The lines around a block's end, as one event at a time gives them.
        for (std::size_t i : {std::size_t{16383}, std::size_t{16384}, events - 1}) {
            FeatureTable single;
            single.num_events = 1;
            single.phase = {table.phase[i]};
            Column number = numbers;
            number.integers = type == ColumnType::integer
                                  ? std::vector<std::int64_t>{numbers.integers[i]}
                                  : std::vector<std::int64_t>{};
            number.doubles = type == ColumnType::floating ? std::vector<double>{numbers.doubles[i]}
                                                          : std::vector<double>{};
            number.texts.clear();
            if (type == ColumnType::text) number.texts.push_back(numbers.texts[i]);
            add_derived_column(single, "Vantile Population_3");
            add_event_numbers(single, number);
            const std::string text = output_csv_text(single);
            EXPECT_EQ(lines[i + 1] + "\n", text.substr(text.find('\n') + 1)) << i;
        }
    }
}

// The output CSV written as it is made, a few blocks at a time, holds the
// lines of all events in order, on one thread and on several, over more
// blocks than one round of them.
TEST(OutputCsvTest, WrittenFileHoldsEveryLineInOrder) {
    const std::size_t events = 16384 * 9 + 77;
    FeatureTable table;
    table.num_events = events;
    table.phase.resize(events);
    Column numbers;
    numbers.name = "EventNumberDP";
    std::string expected = "EventNumberDP,Vantile Population_4\n";
    const Phase cycle[] = {Phase::g1, Phase::s, Phase::s_late, Phase::outliers};
    const char* written[] = {"1000", "3000", "S-late", "6000"};
    for (std::size_t i = 0; i < events; ++i) {
        numbers.integers.push_back(static_cast<std::int64_t>(i * 3));
        expected += std::to_string(i * 3) + ",";
        if (i % 11 != 0) {
            table.phase[i] = cycle[i % 4];
            expected += written[i % 4];
        }
        expected += "\n";
    }
    add_derived_column(table, "Vantile Population_4");
    add_event_numbers(table, std::move(numbers));
    testing_support::TempDir dir;
    for (std::size_t threads : {1u, 2u, 5u}) {
        const std::string path = dir.file("out" + std::to_string(threads) + ".csv");
        with_thread_limit(threads, [&] {
            write_output_csv(table, path);
            return 0;
        });
        EXPECT_TRUE(testing_support::read_file(path) == expected) << threads << " threads";
    }
}

}  // namespace
