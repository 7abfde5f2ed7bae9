#pragma once
// The application's own commands: one, `open_external`.
#include "norva/core/ipc.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {

// The command table: takes `open_external`, nothing else. Calls from other senders than the
// product site and packaged pages are refused; the rest start on the shell's task pool.
bool command_table(const norva::shell::Shell& shell, norva::Invoke& call);

// `open_external`: opens `args.url` with its default handler, within the shell's open scope.
// Runs on a pool thread; throws Error with the page's text.
void open_external(const norva::shell::Shell& shell, const norva::Invoke& call);

}  // namespace pictavo
