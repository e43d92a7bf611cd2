/*
 * Hands out one constant block of CSS as a view of a string literal, so nothing is copied and the
 * view stays valid for the whole run.
 */
#include "report/page_style.h"

namespace {

// The white layers are listed first because CSS paints earlier backgrounds on top; 36 pixels wide,
// they reach over the 16-pixel shadows.
constexpr std::string_view scroll_box = R"css(
.table-wrap { overflow-x: auto; max-width: 100%; border: 1px solid #d8d8d8; border-radius: 4px;
  background:
    linear-gradient(to right, #fff 40%, rgba(255, 255, 255, 0)) left center / 36px 100% no-repeat local,
    linear-gradient(to left, #fff 40%, rgba(255, 255, 255, 0)) right center / 36px 100% no-repeat local,
    radial-gradient(farthest-side at 0 50%, rgba(0, 0, 0, 0.3), rgba(0, 0, 0, 0)) left center / 16px 100% no-repeat scroll,
    radial-gradient(farthest-side at 100% 50%, rgba(0, 0, 0, 0.3), rgba(0, 0, 0, 0)) right center / 16px 100% no-repeat scroll;
  background-color: #fff; }
.table-wrap > table { margin: 0; }
@media print {
  .table-wrap { overflow: visible; border: none; background: none; }
}
)css";

}  // namespace

std::string_view scroll_box_style() { return scroll_box; }
