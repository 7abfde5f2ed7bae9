#pragma once
// The few OS services the core needs; each back end defines them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace norva::os {

// Runs `body` on a new thread with the given stack size and name and waits for it to end.
// Returns false when the thread could not be started (then `body` has not run).
bool run_on_thread(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body);

// The user's local application-data folder (Linux: $XDG_DATA_HOME or ~/.local/share);
// empty when it cannot be determined.
std::string local_data_dir();

}  // namespace norva::os
