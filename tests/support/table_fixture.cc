#include "table_fixture.h"

namespace testing_support {

FeatureTable classified_table(const std::vector<std::string>& names,
                              const std::vector<ClassifiedEvent>& events) {
    FeatureTable table;
    table.num_events = events.size();
    for (std::size_t j = 0; j < names.size(); ++j) {
        Column column;
        column.name = names[j];
        column.type = ColumnType::floating;
        for (const ClassifiedEvent& event : events) column.doubles.push_back(event.values.at(j));
        table.params.push_back(column);
    }
    for (const ClassifiedEvent& event : events) {
        table.labels.push_back(event.label);
        table.phase.push_back(event.phase);
    }
    return table;
}

std::vector<ClassifiedEvent> cluster_events(const std::vector<double>& dna,
                                            std::vector<double> others, int label,
                                            std::optional<Phase> phase) {
    std::vector<ClassifiedEvent> events;
    for (double x : dna) {
        std::vector<double> values{x};
        values.insert(values.end(), others.begin(), others.end());
        events.push_back({values, label, phase});
    }
    return events;
}

void add_events(std::vector<ClassifiedEvent>& events, const std::vector<ClassifiedEvent>& more) {
    events.insert(events.end(), more.begin(), more.end());
}

}  // namespace testing_support
