#pragma once
// The application's own commands, as it hands them to the shell.
#include <functional>
#include <string>
#include <vector>

#include "norva/core/page_call.hpp"

namespace norva {

// Who may call an application command: the shell's packaged pages, and documents of these sites
// (an origin such as "https://pictavo.app": its scheme and port, its host or any subdomain).
// Application commands pass no capability set, so this is their admission.
struct Senders {
  bool packaged_pages = false;
  std::vector<std::string> sites = {};
};

// An application command: its name, who may call it, and what it does. The shell checks the
// sender before `run`, which gets the call on the main thread and answers it, at once or later.
struct AppCommand {
  std::string name;
  Senders senders;
  std::function<void(Invoke call)> run;
};

}  // namespace norva
