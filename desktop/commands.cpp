/*
 * Limits `open_external` to packaged pages and the site origin, and hands each call to spawn_call,
 * whose task opens the address and then answers the page.
 */
#include "desktop/commands.hpp"

#include <string>

#include "desktop/site.hpp"
#include "norva/core/args.hpp"
#include "norva/core/task_pool.hpp"

namespace pictavo {

norva::AppCommand open_external_command(const norva::shell::Shell& shell) {
  return {"open_external", {.packaged_pages = true, .sites = {std::string(site_origin)}}, [&shell](norva::Invoke call) {
            norva::spawn_call(std::move(call), [&shell](const norva::Invoke& c) { open_external(shell, c); });
          }};
}

void open_external(const norva::shell::Shell& shell, const norva::Invoke& call) {
  shell.open(norva::args::required_string(call, "open_external", "url"), call.caller);
  // Reached only if open did not throw.
  call.responder.resolve(nullptr);
}

}  // namespace pictavo
