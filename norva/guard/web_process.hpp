#pragma once
// Which web process a second window's view runs in. Joining a running window's process shows the
// page sooner, but ties the new window to whatever that process runs: another site's pages, or a
// page stuck in a loop, which would leave the new window blank. So a window joins only a process
// that shows the product site and answers a ping at once; any other gets a process of its own.
#include <chrono>
#include <optional>
#include <string_view>

#include "norva/guard/site.hpp"

namespace norva::guard {

// How long the ping of the process to join may take; the back end waits no longer.
inline constexpr std::chrono::milliseconds join_answer_limit{100};

enum class WebProcess { join, own };

// `shown`: the address the window to join shows; `answered_in`: how long its process took to
// answer the ping, none when it did not answer within the limit (or failed).
WebProcess second_window_process(const ProductSite& site, std::string_view shown,
                                 std::optional<std::chrono::milliseconds> answered_in);

}  // namespace norva::guard
