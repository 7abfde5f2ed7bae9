#pragma once
// Pictavo Desktop: the start-up sequence, the main window and the command table.
#include <string_view>

#include "norva/core/app.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {

// The product site's origin: a build setting (PICTAVO_SITE_ORIGIN), "https://pictavo.app" when shipped.
extern const std::string_view site_origin;

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view window_title = "Pictavo — 550+ Image Tools";

// Composes the shell in its fixed order and runs it; never returns.
[[noreturn]] void run();

// The set-up hook: opens the main window on the product site.
void setup(norva::App& app);

// The command table: takes `open_external` (started on the shell's task pool), nothing else.
bool command_table(const norva::shell::Shell& shell, norva::Invoke& call);

// `open_external`: opens `args.url` with its default handler, within the shell's open scope.
// Answers the call; runs on a pool thread.
void open_external(const norva::shell::Shell& shell, const norva::Invoke& call);

// The new-window interception script, with the product site's two hosts written in.
std::string new_window_script();

}  // namespace pictavo
