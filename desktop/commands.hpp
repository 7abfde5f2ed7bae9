#pragma once
// The application's own commands: one, `open_external`.
#include "norva/core/app_command.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {

// `open_external`, for the product site and packaged pages only: any page can be reached in the
// main window, but only these may make the app launch addresses. Calls start on the shell's task
// pool. REQUIRES: `shell` outlives the command.
norva::AppCommand open_external_command(const norva::shell::Shell& shell);

// `open_external`: opens `args.url` with its default handler, within the shell's open scope.
// Runs on a pool thread; throws Error with the page's text.
void open_external(const norva::shell::Shell& shell, const norva::Invoke& call);

}  // namespace pictavo
