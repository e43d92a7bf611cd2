/*
 * Turns a pandas frame or a 2-D numpy array into column views: a pointer, a stride in bytes and a
 * value kind each. event_columns picks the route: a frame is read column by column with one holder
 * per column, while an array is checked as a whole and all its columns point into one holder. On
 * both routes complex values are refused first; then read_as_is decides whether the memory is used
 * where it lies or converted to float64. The views own nothing, so they are valid only as long as
 * the holders.
 */
#include "python/event_columns.h"

#include <utility>

#include "run_failure.h"

namespace py = pybind11;

void refuse(const std::string& message) { throw RunFailure(message); }

// Items need not be strings: a column labelled with the integer 3 becomes "3".
std::vector<std::string> names_of(const py::handle& names) {
    std::vector<std::string> result;
    for (const py::handle name : names) result.push_back(py::str(name).cast<std::string>());
    return result;
}

namespace {

// Complex values would be cast to their real part with no more than a
// warning from numpy: refused instead, since an imaginary part dropped
// unseen is data lost.
void refuse_complex(const py::array& values, const std::string& what) {
    if (values.dtype().kind() != 'c') return;
    refuse(what + " holds complex numbers (dtype " +
           values.dtype().attr("name").cast<std::string>() +
           "); pass the real values, for example its .real");
}

// The memory of one column of `array` (1-D, or column `column` of a 2-D one).
ColumnView column_view(const py::array& array, py::ssize_t column) {
    ColumnView view;
    const py::dtype type = array.dtype();
    view.item_bytes = static_cast<std::size_t>(type.itemsize());
    const bool native = type.attr("isnative").cast<bool>();
    switch (type.kind()) {
        case 'f': view.kind = ValueKind::floating; break;
        case 'i': view.kind = ValueKind::signed_integer; break;
        case 'u': view.kind = ValueKind::unsigned_integer; break;
        case 'b': view.kind = ValueKind::boolean; break;
        default: view.kind = ValueKind::other; break;
    }
    // Comes after the switch so that it overrides the kind found there: byte-swapped numbers count
    // as other, which makes read_as_is fail and the callers convert them.
    if (!native) view.kind = ValueKind::other;
    view.type_name = type.attr("name").cast<std::string>();
    view.first = static_cast<const char*>(array.data());
    if (array.ndim() == 2) {
        // Numpy strides count bytes, hence the char pointer. In a row-major float64 array of 3
        // columns the strides are 24 and 8, so column 2 starts 16 bytes in and steps 24 bytes per
        // row.
        view.first += column * array.strides(1);
        view.stride = array.strides(0);
    } else {
        view.stride = array.strides(0);
    }
    return view;
}

// Whether numpy can hold the values of `array` as the module reads them
// (machine byte order; floats, integers and booleans as ColumnView knows them).
bool read_as_is(const py::array& array) {
    // An array has one dtype for all its columns, so column 0 answers for the rest; no element is
    // read, so an empty array passes through too.
    const ColumnView view = column_view(array, 0);
    return view.kind != ValueKind::other &&
           !(view.kind == ValueKind::floating && view.item_bytes != 4 && view.item_bytes != 8);
}

EventColumns frame_columns(const py::object& frame, const py::object& names) {
    EventColumns events;
    py::object chosen = frame;
    if (!names.is_none()) {
        const py::object columns = frame.attr("columns");
        // Collects all the missing names before refusing, so that one message lists them together.
        std::string missing;
        for (const py::handle name : names) {
            if (columns.attr("__contains__")(name).cast<bool>()) continue;
            missing += (missing.empty() ? "'" : ", '") + py::str(name).cast<std::string>() + "'";
        }
        if (!missing.empty()) {
            refuse("names: the frame has no column " + missing + "; its columns are " +
                   py::str(py::list(columns)).cast<std::string>());
        }
        // The list matters: pandas takes a list as several columns in that order, but a tuple as
        // one single key.
        chosen = frame[py::list(names)];
    }
    // Read back from the selection rather than from `names`: a label that the frame holds twice
    // yields two columns, and names and positions must stay in step.
    events.names = names_of(chosen.attr("columns"));
    events.rows = py::len(chosen.attr("index"));
    const py::object iloc = chosen.attr("iloc");
    const py::module_ numpy = py::module_::import("numpy");
    for (std::size_t c = 0; c < events.names.size(); ++c) {
        // By position, since looking up a repeated label would give a frame instead of one series.
        const py::object series =
            iloc[py::make_tuple(py::slice(py::none(), py::none(), py::none()), py::int_(c))];
        py::array values = py::array::ensure(series.attr("to_numpy")());
        if (values) refuse_complex(values, "column '" + events.names[c] + "'");
        if (!values || !read_as_is(values)) {
            // A nullable or object column: once into doubles, missing as NaN,
            // when it holds numbers; otherwise it stays what it is.
            try {
                values = py::array::ensure(
                    series.attr("to_numpy")(py::arg("dtype") = numpy.attr("float64"),
                                            py::arg("na_value") = numpy.attr("nan")));
            } catch (py::error_already_set&) {
                // Reached when the values do not convert, such as free text. The plain object
                // array gets a view of kind other, so the column stays in the result under its
                // name.
                values = py::array::ensure(series.attr("to_numpy")());
            }
        }
        if (!values) refuse("column '" + events.names[c] + "' could not be read as an array");
        // Taken before the move, which leaves `values` empty. The move hands over the reference
        // only, so the pointer in the view stays good.
        events.views.push_back(column_view(values, 0));
        events.holders.push_back(std::move(values));
    }
    return events;
}

EventColumns array_columns(const py::object& data, const py::object& names) {
    py::array array = py::array::ensure(data);
    if (!array) refuse("data: expected a 2-D numpy array or a pandas DataFrame");
    if (array.ndim() != 2) {
        refuse("data: the events array has " + std::to_string(array.ndim()) +
               " dimensions; it needs 2, one row per event and one column per parameter");
    }
    refuse_complex(array, "data: the events array");
    if (!read_as_is(array)) {
        // Once into doubles; numpy's own failure says why it cannot be.
        array = py::array_t<double>::ensure(array);
        if (!array) {
            PyErr_Clear();
            // `array` is empty by now, so the dtype for the message is read from `data` again.
            refuse("data: the events array holds no numbers (dtype " +
                   py::array::ensure(data).dtype().attr("name").cast<std::string>() + ")");
        }
    }
    EventColumns events;
    const auto columns = static_cast<std::size_t>(array.shape(1));
    if (names.is_none()) {
        refuse("names: a numpy array needs its column names, one per column (names=[...])");
    }
    events.names = names_of(names);
    if (events.names.size() != columns) {
        refuse("names: " + std::to_string(events.names.size()) + " names for an array of " +
               std::to_string(columns) + " columns; give one name per column");
    }
    events.rows = static_cast<std::size_t>(array.shape(0));
    for (std::size_t c = 0; c < columns; ++c) {
        events.views.push_back(column_view(array, static_cast<py::ssize_t>(c)));
    }
    // One holder serves all the views above, as they point into the same block of memory.
    events.holders.push_back(std::move(array));
    return events;
}

bool is_frame(const py::object& data) {
    return py::hasattr(data, "columns") && py::hasattr(data, "iloc") &&
           !py::isinstance<py::array>(data);
}

}  // namespace

// `names` may be None for a frame, which then keeps all its columns, but not for an array, which
// has no names of its own.
EventColumns event_columns(const py::object& data, const py::object& names) {
    return is_frame(data) ? frame_columns(data, names) : array_columns(data, names);
}
