#include "desktop/src/commands.hpp"

#include "desktop/src/site.hpp"
#include "norva/core/acl.hpp"
#include "norva/core/args.hpp"
#include "norva/core/task_pool.hpp"

namespace pictavo {

bool command_table(const norva::shell::Shell& shell, norva::Invoke& call) {
  if (call.command != "open_external") return false;
  // Any page can be reached in the main window; only the product site and packaged pages may
  // make the app launch addresses.
  if (!call.caller.local && !on_product_site(call.caller.url)) {
    call.responder.reject(norva::acl_refusal(call.command));
    return true;
  }
  norva::spawn_call(std::move(call), [&shell](const norva::Invoke& c) { open_external(shell, c); });
  return true;
}

void open_external(const norva::shell::Shell& shell, const norva::Invoke& call) {
  shell.open(norva::args::required_string(call, "open_external", "url"));
  call.responder.resolve(nullptr);
}

}  // namespace pictavo
