#include "cli/shared_options.h"

#include <cstdlib>
#include <utility>

#include "cli/analysis_values.h"
#include "cli/derived_param.h"
#include "cli/selected_params.h"
#include "cli/thread_count.h"
#include "run_failure.h"

namespace {

const OptionForm& form_of(SharedOptionId id) {
    for (const SharedOptionRow& row : shared_option_rows) {
        if (row.id == id) return row.form;
    }
    std::abort();  // every option has its row
}

}  // namespace

void handle_shared_option(SharedOptionId id, std::string value, SharedOptions& options) {
    switch (id) {
        case SharedOptionId::selected_params:
            options.selected_features = split_selected_params(value);
            break;
        case SharedOptionId::run_id:
            options.derived_param = derived_param_for(value);
            options.run_id = std::move(value);
            break;
        case SharedOptionId::threads:
            options.threads = parse_thread_count(value, option_label(id));
            break;
        case SharedOptionId::no_compensation: options.no_compensation = true; break;
        case SharedOptionId::min_cluster_size:
            options.min_cluster_size = parse_min_cluster_size(value, option_label(id));
            break;
        case SharedOptionId::asinh:
            options.transforms[Role::s_marker] =
                arcsinh_transform(parse_cofactor(value, option_label(id)));
            break;
        case SharedOptionId::doublets:
            options.doublets = name_pattern(value, option_label(id));
            break;
    }
}

void require_shared_options(const SharedOptions& options) {
    if (!options.selected_features) {
        throw RunFailure("no selected-parameters list was given (" +
                         option_spellings(SharedOptionId::selected_params) + ")");
    }
    if (!options.run_id) {
        throw RunFailure("no run id was given (" + option_spellings(SharedOptionId::run_id) + ")");
    }
}

std::string option_label(SharedOptionId id) { return form_label(form_of(id)); }

std::string option_spellings(SharedOptionId id) { return form_spellings(form_of(id)); }
