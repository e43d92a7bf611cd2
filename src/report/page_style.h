// What the report page and the batch overview share of their style sheets.
#pragma once

#include <string_view>

// The rules of a `.table-wrap` box: a table wider than the page scrolls
// sideways inside it, framed, and a shadow stands at each edge behind which
// columns are hidden (none once the table is scrolled to that edge, none
// when it fits), so that a narrow screen shows that there is more; printed,
// the table is shown whole. CSS only: the shadows are backgrounds fixed to
// the box, covered by white ones that scroll with the table.
std::string_view scroll_box_style();
