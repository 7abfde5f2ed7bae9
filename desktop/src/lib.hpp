#pragma once
// Pictavo Desktop: the start-up sequence, the main window and the command table.
#include <string_view>

#include "norva/core/app.hpp"

namespace pictavo {

// The product site's origin: a build setting (PICTAVO_SITE_ORIGIN), "https://pictavo.app" when shipped.
extern const std::string_view site_origin;

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view window_title = "Pictavo — 550+ Image Tools";

// Composes the shell in its fixed order and runs it; never returns.
[[noreturn]] void run();

// The set-up hook: opens the main window on the product site.
void setup(norva::App& app);

// The command table: takes `open_external`, nothing else.
bool command_table(norva::Invoke& call);

}  // namespace pictavo
