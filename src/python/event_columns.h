// The events of a numpy array or a pandas frame as the columns that
// array_events reads: each column where it lies in memory, converted once
// into float64 only when its type is none that array_events reads.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "python/array_events.h"

// The events as columns: their names, their memory, and the arrays that
// hold it, which must stay alive while the run reads them.
struct EventColumns {
    std::vector<std::string> names;
    std::vector<ColumnView> views;
    std::vector<pybind11::array> holders;
    std::size_t rows = 0;
};

// The columns of `data`: a pandas DataFrame (any object with `columns` and
// `iloc`), its columns named by `names` when given; or a 2-D array (or what
// numpy makes one of), named by `names`, one per column. Throws RunFailure
// for an array of another number of dimensions, names that do not fit, a
// frame that lacks a name, an array that holds no numbers.
EventColumns event_columns(const pybind11::object& data, const pybind11::object& names);

// The text of each item of `names`, as str() gives it.
std::vector<std::string> names_of(const pybind11::handle& names);

// Throws RunFailure with `message`, as the program's own reports are thrown.
[[noreturn]] void refuse(const std::string& message);
