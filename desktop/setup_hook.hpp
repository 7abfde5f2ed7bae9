#pragma once
// The set-up hook: the app's one window, on the product site, maximized, with the new-window script.
#include <string>

#include "desktop/config.hpp"
#include "norva/core/app.hpp"
#include "norva/launch/first_window.hpp"

namespace pictavo {

// The main window as it first shows; the launch shows it before the engine is loaded
// (first_window.cpp).
inline constexpr norva::launch::FirstWindow main_window{.label = main_label,
                                                        .title = window_title,
                                                        .inner_size = {1280, 900},
                                                        .min_inner_size = norva::Size{900, 600},
                                                        .resizable = true,
                                                        .maximized = true,
                                                        .center = true};

// The set-up hook: opens the main window on the product site. Throws Error when it cannot.
void open_main_window(norva::App& app);

// The new-window interception script, called with the product site's host.
std::string new_window_script();

}  // namespace pictavo
