/*
 * Copies a sample's statistics into a new Python dict, with one nested dict per population in the
 * order the sample holds them. Every key is set on every call and an absent figure becomes None,
 * so a reader can index without first testing for the key.
 */
#include "python/statistics_dict.h"

#include <optional>
#include <string>

#include "phase.h"
#include "report/population_style.h"

namespace py = pybind11;

namespace {

// Tests whether a value is present, not its size, so 0.0 stays 0.0. Both arms are written as
// py::object to give the conditional one common type.
py::object optional_float(const std::optional<double>& value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

}  // namespace

py::dict statistics_dict(const SampleStatistics& s) {
    py::dict d;
    d["events"] = s.events;
    d["parameters"] = s.parameter_names;
    d["clusterable"] = s.clusterable;
    d["events_with_missing"] = s.events_with_missing;
    d["missing_per_parameter"] = s.missing_per_parameter;
    d["s_marker_nonpositive"] = s.s_marker_nonpositive;
    d["s_marker_zero"] = s.s_marker_zero;
    d["min_cluster_size"] = s.min_cluster_size;
    d["min_cluster_size_chosen"] = s.min_cluster_size_chosen;
    d["doublet_column"] = s.doublet_column ? py::object(py::str(*s.doublet_column)) : py::none();
    d["doublets"] = s.doublets;
    d["clusters"] = s.clusters;
    d["outliers"] = s.outliers;
    d["classified"] = s.classified;
    py::list populations;
    for (const PopulationStatistics& p : s.populations) {
        py::dict row;
        row["name"] = std::string(population_label(p.kind));
        // Cluster 0 is a real index; only a negative one means that there is no single cluster to
        // report.
        row["cluster"] = p.cluster >= 0 ? py::object(py::int_(p.cluster)) : py::none();
        row["clusters"] = p.clusters;
        row["events"] = p.events;
        row["percent_of_all"] = p.percent_of_all;
        row["percent_of_classified"] = optional_float(p.percent_of_classified);
        row["dna_events"] = p.dna.count;
        // With no DNA values counted, mean and median have nothing behind them, so the count
        // decides and their stored numbers are not passed on.
        row["dna_mean"] = p.dna.count > 0 ? py::object(py::float_(p.dna.mean)) : py::none();
        row["dna_median"] = p.dna.count > 0 ? py::object(py::float_(p.dna.median)) : py::none();
        row["dna_cv"] = optional_float(p.dna_cv);
        row["dna_robust_cv"] = optional_float(p.dna_robust_cv);
        populations.append(row);
    }
    d["populations"] = populations;
    d["g2_g1_ratio"] = optional_float(s.g2_g1_ratio);
    d["g2_g1_numerator"] = s.g2_g1_numerator
                               ? py::object(py::str(std::string(phase_name(*s.g2_g1_numerator))))
                               : py::none();
    d["s_fraction"] = optional_float(s.s_fraction);
    d["m_fraction"] = optional_float(s.m_fraction);
    return d;
}
