#pragma once
// Whether a page call may reach a command: one decision from the call's name, who sent it, the
// capability set and the commands there are, made before any handler runs. The app acts on it
// (app.cpp).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "norva/core/acl.hpp"
#include "norva/core/app_command.hpp"
#include "norva/core/extension.hpp"

namespace norva {

struct Admission {
  enum Outcome {
    admit_extension,    // hand `command` to `extensions[extension]`
    admit_application,  // hand the call to the application's command `application_command`
    refuse_acl,         // "Command {name} not allowed by ACL"
    no_extension,       // "plugin {extension} not found"
    no_command,         // "Command {command} not found"
  } outcome;
  std::size_t extension = 0;
  std::string_view command;             // a plugin call's command piece; the whole name otherwise
  std::string_view extension_name;      // a plugin call's extension piece
  std::size_t application_command = 0;  // its index in the application's commands

  // The page's text for a refusal. REQUIRES: outcome is not an admission.
  [[nodiscard]] std::string refusal(std::string_view name) const;
};

// May the document `caller` call `name`? `name` is the command name as the page sent it:
// "plugin:<extension>|<command>[|...]" for an extension's command, anything else for one of the
// application's `commands`. `caller.local` must be the host's own judgement of the caller's URL
// (Backend::is_local).
Admission admit(std::string_view name, const Caller& caller, const CapabilitySet& capabilities,
                std::span<const std::unique_ptr<Extension>> extensions, std::span<const AppCommand> commands);

// The first of its two steps: the grants, and the extensions' command lists. An application call
// passes it as admit_application, for its own commands to judge.
Admission admit(std::string_view name, const Caller& caller, const CapabilitySet& capabilities,
                std::span<const std::unique_ptr<Extension>> extensions);

// The second: which of `commands` the application call `name` names, and whether it accepts
// `caller` as a sender. `caller.local` as for admit().
Admission admit_command(std::string_view name, const Caller& caller, std::span<const AppCommand> commands);

}  // namespace norva
