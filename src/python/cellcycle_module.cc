// The Python module `cellcycle`: the classifier's steps on a numpy array or
// a pandas frame in memory, the FCS reader, and the report page. The events
// are read from the caller's memory once, into the run's table; the steps
// run without the interpreter's lock, on the threads the command line would
// use.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/classify_sample.h"
#include "base/version.h"
#include "cli/derived_param.h"
#include "cli/selected_params.h"
#include "cli/shared_options.h"
#include "cluster/cluster.h"
#include "data/column_select.h"
#include "data/fcs/fcs_reader.h"
#include "output/results.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "python/array_events.h"
#include "python/event_columns.h"
#include "python/statistics_dict.h"
#include "report/population_style.h"
#include "report/qc_report.h"
#include "report/sample_statistics.h"
#include "run_failure.h"

namespace py = pybind11;

namespace {

// The console lines of the steps go nowhere: a notebook wants the result.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct NullStream : std::ostream {
    NullBuffer buffer;
    NullStream() : std::ostream(&buffer) {}
};

// One classified sample: the run's table, kept for the statistics and the
// report page.
struct Classification {
    std::shared_ptr<EventData> data;
    SharedOptions options;
    RunStart start;
    std::size_t m = 0;
    std::vector<std::int32_t> gates;
    std::vector<std::uint8_t> phase_codes;  // 0: no phase (an unnamed cluster), else 1 + Phase
    std::optional<py::dict> statistics;
};

// A numpy array over `values`, which it keeps alive.
template <typename T>
py::array_t<T> owned_array(std::vector<T>&& values) {
    auto* held = new std::vector<T>(std::move(values));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({static_cast<py::ssize_t>(held->size())}, {sizeof(T)}, held->data(),
                          owner);
}

// The patterns of `selected`: a list of patterns, or the text that
// --selectedParams takes ("[DAPI-A, EdU-A, pH3-A]"); none: every column, by
// its name, when there are two or three and no doublet gate needs one more.
std::vector<std::string> patterns_of(const py::object& selected, const EventColumns& events,
                                     bool doublets) {
    if (py::isinstance<py::str>(selected)) {
        return split_selected_params(selected.cast<std::string>());
    }
    if (!selected.is_none()) return names_of(selected);
    if (events.names.size() < 2 || events.names.size() > 3 || doublets) {
        refuse(
            "selected: give the patterns of the DNA, S-phase and mitosis parameters "
            "(selected=[...], as --selectedParams takes them); without them the columns "
            "are taken in order, which needs two or three columns and no doublet column");
    }
    std::vector<std::string> patterns;
    for (const std::string& name : events.names) {
        patterns.push_back("^" + literal_pattern(name) + "$");
    }
    return patterns;
}

// Each option through the command line's own checks, as its text.
SharedOptions options_of(const py::object& threads, const py::object& min_cluster_size,
                         const py::object& asinh, const py::object& doublets) {
    SharedOptions options;
    options.derived_param = derived_param_for("");
    // A float as its shortest round-trip text, which the option reads back
    // to the same double (numpy's floats too, whose repr may name their type).
    auto as_text = [](const py::object& value) {
        return py::str(py::isinstance<py::float_>(value) ? py::repr(py::float_(value))
                                                         : py::str(value))
            .cast<std::string>();
    };
    if (!threads.is_none()) {
        handle_shared_option(SharedOptionId::threads, as_text(threads), options);
    }
    if (!min_cluster_size.is_none()) {
        handle_shared_option(SharedOptionId::min_cluster_size, as_text(min_cluster_size), options);
    }
    if (!asinh.is_none()) {
        const py::object value =
            py::isinstance<py::int_>(asinh) ? py::object(py::float_(asinh)) : asinh;
        handle_shared_option(SharedOptionId::asinh, as_text(value), options);
    }
    if (!doublets.is_none()) {
        handle_shared_option(SharedOptionId::doublets, as_text(doublets), options);
    }
    return options;
}

Classification classify(const py::object& data, const py::object& names, const py::object& selected,
                        const py::object& threads, const py::object& min_cluster_size,
                        const py::object& asinh, const py::object& doublets) {
    Classification result;
    result.start = run_start_now();
    result.options = options_of(threads, min_cluster_size, asinh, doublets);
    EventColumns events = event_columns(data, names);
    result.options.selected_features = patterns_of(selected, events, !doublets.is_none());
    {
        py::gil_scoped_release unlocked;
        const std::size_t count =
            result.options.threads ? *result.options.threads : usable_cpu_count();
        with_thread_limit(count, [&] {
            NullStream out;
            EventData read =
                read_selected_events(result.options, [&](const std::vector<std::string>& patterns) {
                    return array_events(events.names, events.views, events.rows, patterns);
                });
            classify_events(read, result.options, out);
            result.data = std::make_shared<EventData>(std::move(read));
        });
        const FeatureTable& table = result.data->table;
        result.m = run_min_cluster_size(table);
        const DerivedColumn& derived = table.derived;
        result.gates.resize(derived.size());
        for (std::size_t i = 0; i < derived.size(); ++i) {
            const DerivedValue value = derived[i];
            result.gates[i] = std::holds_alternative<int>(value) ? std::get<int>(value) : 0;
        }
        result.phase_codes = derived.codes;
    }
    return result;
}

py::tuple read_fcs(const std::string& path, bool compensate) {
    FcsWholeFile whole;
    {
        py::gil_scoped_release unlocked;
        whole = with_thread_limit(usable_cpu_count(), [&] {
            return read_fcs_every_parameter(path,
                                            compensate ? Compensation::apply : Compensation::none);
        });
    }
    const FeatureTable& table = whole.data.table;
    const std::size_t rows = table.num_events;
    const std::size_t columns = table.params.size();
    py::array_t<double> values({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
    double* out = values.mutable_data();
    {
        py::gil_scoped_release unlocked;
        for (std::size_t c = 0; c < columns; ++c) {
            const Column& column = table.params[c];
            for (std::size_t i = 0; i < rows; ++i) {
                out[i * columns + c] = column.type == ColumnType::integer
                                           ? static_cast<double>(column.integers[i])
                                           : column.doubles[i];
            }
        }
    }
    // TEXT is bytes: a name or value that is not UTF-8 keeps its other bytes
    // as U+FFFD. The first of a keyword given twice is the one kept.
    auto text = [](const std::string& bytes) {
        return py::bytes(bytes).attr("decode")("utf-8", "replace");
    };
    py::dict keywords;
    for (const auto& [name, value] : whole.keywords) {
        const py::object key = text(name);
        if (!keywords.contains(key)) keywords[key] = text(value);
    }
    return py::make_tuple(whole.data.feature_names, values, keywords);
}

void write_report(const Classification& result, const std::string& path,
                  const std::optional<std::string>& run_id,
                  const std::optional<std::string>& input_name) {
    RunSettings settings;
    settings.qc_report_path = path;
    settings.input_path = input_name.value_or("");
    settings.shared = result.options;
    settings.shared.run_id = run_id.value_or("");
    py::gil_scoped_release unlocked;
    const std::size_t count =
        settings.shared.threads ? *settings.shared.threads : usable_cpu_count();
    with_thread_limit(count, [&] { write_qc_report(settings, *result.data, result.start); });
}

}  // namespace

PYBIND11_MODULE(cellcycle, m) {
    m.doc() =
        "Cell-cycle classification of flow-cytometry events: the classifier of "
        "cellcycle-classify on numpy arrays and pandas frames, its FCS reader and its report page.";
    m.attr("__version__") = std::string(program_version());
    py::register_exception<RunFailure>(m, "Error", PyExc_ValueError);

    py::class_<Classification>(m, "Classification",
                               "One classified sample (what cellcycle.classify returns).")
        .def_property_readonly(
            "gates",
            [](const Classification& c) {
                std::vector<std::int32_t> copy = c.gates;
                return owned_array(std::move(copy));
            },
            "Per event, the gate number that the result file holds (1000 G1, 2000 G2M, 3000 S, "
            "5000 Other, 6000 Outliers, 7000 G2, 8000 M); 0 where the file holds a phase name "
            "(G1/2, S-early, S-late) or nothing (a cluster that no rule named).")
        .def_property_readonly(
            "phases",
            [](const Classification& c) {
                py::list labels;
                labels.append("");
                for (std::size_t k = 0; k < phase_kinds; ++k)
                    labels.append(std::string(phase_name(phase_at(k))));
                std::vector<std::uint8_t> codes = c.phase_codes;
                const py::module_ numpy = py::module_::import("numpy");
                return numpy.attr("asarray")(labels, py::arg("dtype") = "U8")
                    .attr("take")(owned_array(std::move(codes)));
            },
            "Per event, the name of its phase as a numpy array of str ('' for a cluster that no "
            "rule named).")
        .def_property_readonly(
            "phases_found",
            [](const Classification& c) {
                std::vector<std::string> names;
                for (std::string_view name : phases_found(c.data->table)) names.emplace_back(name);
                return names;
            },
            "The phases found, as the population list writes them (code-point order).")
        .def_property_readonly(
            "m", [](const Classification& c) { return c.m; },
            "The run's minimum cluster size m (min_cluster_size, or the square root of events x "
            "parameters).")
        .def_property_readonly(
            "names", [](const Classification& c) { return c.data->feature_names; },
            "The columns chosen, in pattern order (DNA, S-phase marker, mitosis marker).")
        .def_property_readonly(
            "patterns", [](const Classification& c) { return *c.options.selected_features; },
            "The patterns that chose them.")
        .def_property_readonly(
            "statistics",
            [](Classification& c) {
                if (!c.statistics) {
                    SampleStatistics stats;
                    {
                        py::gil_scoped_release unlocked;
                        stats = sample_statistics(c.data->table);
                    }
                    c.statistics = statistics_dict(stats);
                }
                return *c.statistics;
            },
            "The report's statistics: events, clusters, outliers, per population its events, "
            "shares and DNA mean, median and CVs, the G2/G1 ratio and the S and M fractions.")
        .def("__len__", [](const Classification& c) { return c.gates.size(); })
        .def("__repr__", [](const Classification& c) {
            std::string text = "<cellcycle.Classification of " + std::to_string(c.gates.size()) +
                               " events, m " + std::to_string(c.m) + ":";
            for (std::string_view name : phases_found(c.data->table)) {
                text += ' ';
                text += name;
            }
            return text + ">";
        });

    m.def("classify", &classify, py::arg("data"), py::arg("names") = py::none(),
          py::arg("selected") = py::none(), py::arg("threads") = py::none(),
          py::arg("min_cluster_size") = py::none(), py::arg("asinh") = py::none(),
          py::arg("doublets") = py::none(),
          R"(Classifies the events of `data` as cellcycle-classify does.

data: a 2-D numpy array, one row per event, with `names` its column names; or a
    pandas DataFrame, whose columns are the names (`names`, when given, the
    columns to use). NaN is a missing value.
selected: the patterns of the DNA, S-phase and mitosis parameters, as a list or
    as --selectedParams writes them ("[DAPI-A, EdU-A, pH3-A]"); each a regular
    expression searched in the names in order. None: the two or three columns in
    their order.
threads, min_cluster_size, asinh, doublets: as --threads, --min-cluster-size,
    --asinh and --doublets (a pattern of the DNA pulse height or width column).

Returns a Classification; raises cellcycle.Error (a ValueError) with the
program's report for input that it refuses.)");
    m.def("read_fcs", &read_fcs, py::arg("path"), py::arg("compensate") = true,
          R"(Reads every parameter of an FCS file (2.0, 3.0, 3.1) through the classifier's reader.

Returns (names, values, keywords): the $PnN names, a float64 array of one row
per event and one column per parameter (compensated with the file's spillover
matrix unless compensate=False, as --no-compensation), and the TEXT keywords as
a dict. Raises cellcycle.Error with the reader's report.)");
    m.def("write_report", &write_report, py::arg("result"), py::arg("path"),
          py::arg("run_id") = py::none(), py::arg("input_name") = py::none(),
          R"(Writes the report page of a classification to `path`, as --qc-report does.)");
}
