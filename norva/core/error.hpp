#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace norva {

// Every failure the shell reports to its caller; the text is what the user or page sees.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One diagnostic line on stderr, then immediate termination without clean-up.
// Defined by the back end, since each OS has its own fail-fast service.
[[noreturn]] void fatal_stop(std::string_view message, std::string_view cause = {});

}  // namespace norva
