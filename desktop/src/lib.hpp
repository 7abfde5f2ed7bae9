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

// Whether a document at `url` belongs to the product site: its origin's scheme and port, and its
// host or any subdomain of it (www. included).
bool on_product_site(std::string_view url);

// The command table: takes `open_external`, nothing else. Calls from other senders than the
// product site and packaged pages are refused; the rest start on the shell's task pool.
bool command_table(const norva::shell::Shell& shell, norva::Invoke& call);

// `open_external`: opens `args.url` with its default handler, within the shell's open scope.
// Runs on a pool thread; throws Error with the page's text.
void open_external(const norva::shell::Shell& shell, const norva::Invoke& call);

// The new-window interception script, with the product site's two hosts written in.
std::string new_window_script();

}  // namespace pictavo
