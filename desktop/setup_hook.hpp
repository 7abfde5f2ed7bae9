#pragma once
// The set-up hook: the app's one window, on the product site, maximized, with the new-window script.
#include <string>
#include <string_view>

#include "desktop/config.hpp"
#include "norva/core/app.hpp"

namespace pictavo {

// The set-up hook: opens the main window on the product site. Throws Error when it cannot.
void open_main_window(norva::App& app);

// The new-window interception script, called with the product site's host.
std::string new_window_script();

}  // namespace pictavo
