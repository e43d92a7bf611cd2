// What each selected parameter stands for, by its place in the selection,
// how the report and the batch summary name it, and how clustering sees its
// values. Conditioning, phase naming, the statistics, figures, captions and
// warnings and the summary page ask here: no other file assumes a role's
// position or its transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "value_transform.h"

// The roles in selection order; each one's value is its position.
enum class Role : std::uint8_t {
    dna,       // DNA content: the first parameter
    s_marker,  // the S-phase marker (EdU, BrdU): the second
    mitosis,   // the mitosis marker (phospho-histone H3): the third, optional
};

// How many roles there are. Parameters after the last role are clustered
// like the others, but no rule of phase naming tests them.
inline constexpr std::size_t role_count = 3;

constexpr std::size_t position_of(Role role) { return static_cast<std::size_t>(role); }

// The role of the parameter at `position` in the selection; none past the roles.
constexpr std::optional<Role> role_at(std::size_t position) {
    if (position >= role_count) return std::nullopt;
    return static_cast<Role>(position);
}

// The role's name in axis titles, captions and headings: "DNA", "S marker",
// "mitosis marker".
constexpr std::string_view role_name(Role role) {
    switch (role) {
        case Role::dna: return "DNA";
        case Role::s_marker: return "S marker";
        case Role::mitosis: return "mitosis marker";
    }
    return "";
}

// The role's full name, for the list of parameters: "DNA content",
// "S-phase marker", "mitosis marker".
constexpr std::string_view role_long_name(Role role) {
    switch (role) {
        case Role::dna: return "DNA content";
        case Role::s_marker: return "S-phase marker";
        case Role::mitosis: return "mitosis marker";
    }
    return "";
}

// The transform that clustering applies to the role's values unless the run
// chooses another: the S marker, whose positive cells lie decades above the
// negative ones, as its natural logarithm; the others as read.
constexpr Transform default_transform(Role role) {
    switch (role) {
        case Role::dna: return identity_transform;
        case Role::s_marker: return log_transform;
        case Role::mitosis: return identity_transform;
    }
    return identity_transform;
}

// The transforms of one run, by role. A parameter past the roles is taken as
// read.
struct RoleTransforms {
    std::array<Transform, role_count> by_role = [] {
        std::array<Transform, role_count> defaults{};
        for (std::size_t k = 0; k < role_count; ++k) defaults[k] = default_transform(Role(k));
        return defaults;
    }();

    Transform& operator[](Role role) { return by_role[position_of(role)]; }
    Transform operator[](Role role) const { return by_role[position_of(role)]; }

    // The transform of the parameter at `position` in the selection.
    Transform at_position(std::size_t position) const {
        return position < role_count ? by_role[position] : identity_transform;
    }

    bool operator==(const RoleTransforms&) const = default;
};
