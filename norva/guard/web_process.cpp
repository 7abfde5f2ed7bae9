/*
 * Chooses join only when both tests pass.
 */
#include "norva/guard/web_process.hpp"

namespace norva::guard {

WebProcess second_window_process(const ProductSite& site, std::string_view shown,
                                 std::optional<std::chrono::milliseconds> answered_in) {
  // An empty time is ruled out before it is read; exactly 100 ms still counts.
  const bool answered = answered_in && *answered_in <= join_answer_limit;
  return answered && site.contains(shown) ? WebProcess::join : WebProcess::own;
}

}  // namespace norva::guard
