#pragma once
// Whether a page call may reach a command: one decision from the call's name, who sent it and the
// capability set, made before any handler runs. The app acts on it (app.cpp).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "norva/core/acl.hpp"
#include "norva/core/extension.hpp"
#include "norva/core/ipc.hpp"

namespace norva {

struct Admission {
  enum Outcome {
    admit_extension,    // hand `command` to `extensions[extension]`
    admit_application,  // hand the whole name to the application's command table
    refuse_acl,         // "Command {name} not allowed by ACL"
    no_extension,       // "plugin {extension} not found"
    no_command,         // "Command {command} not found"
  } outcome;
  std::size_t extension = 0;
  std::string_view command;  // a plugin call's command piece; the whole name otherwise
  std::string_view extension_name;  // a plugin call's extension piece

  // The page's text for a refusal. REQUIRES: outcome is not an admission.
  [[nodiscard]] std::string refusal(std::string_view name) const;
};

// `name` is the command name as the page sent it: "plugin:<extension>|<command>[|...]" for an
// extension's command, anything else for the application's. `caller.local` must be the host's
// own judgement of the caller's URL (Backend::is_local).
Admission admit(std::string_view name, const Caller& caller, const CapabilitySet& capabilities,
                std::span<const std::unique_ptr<Extension>> extensions);

// Whether an application command that accepts `senders` may be called by `caller`.
// `caller.local` as for admit().
bool sent_by(const Senders& senders, const Caller& caller);

}  // namespace norva
