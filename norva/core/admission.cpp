#include "norva/core/admission.hpp"

#include <algorithm>
#include <stdexcept>

#include "norva/guard/site.hpp"

namespace norva {

std::string Admission::refusal(std::string_view name) const {
  switch (outcome) {
    case refuse_acl: return acl_refusal(name);
    case no_extension: return "plugin " + std::string(extension_name) + " not found";
    case no_command: return "Command " + std::string(command) + " not found";
    case admit_extension:
    case admit_application: break;
  }
  throw std::logic_error("an admitted call has no refusal");
}

Admission admit(std::string_view name, const Caller& caller, const CapabilitySet& capabilities,
                std::span<const std::unique_ptr<Extension>> extensions) {
  static constexpr std::string_view plugin_prefix = "plugin:";
  const bool plugin = name.starts_with(plugin_prefix);
  // Extension commands always need a grant. The application's own commands need one only when
  // the application states permissions for them (its manifest); otherwise they are its own
  // business, and its command table judges the sender itself.
  if (plugin || capabilities.has_app_manifest) {
    const CallerOrigin origin{caller.local, caller.url};
    if (access(capabilities, name, origin, caller.window_label, caller.webview_label).empty())
      return {Admission::refuse_acl, 0, name, {}};
  }
  if (!plugin) return {Admission::admit_application, 0, name, {}};

  const auto rest = name.substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  const auto extension = rest.substr(0, bar);
  auto command = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (extensions[i]->name() != extension) continue;
    if (!extensions[i]->commands().has(command)) return {Admission::no_command, i, command, extension};
    return {Admission::admit_extension, i, command, extension};
  }
  return {Admission::no_extension, 0, command, extension};
}

namespace {

// The sites are judged as the guard judges the product site: one definition of a site.
bool sent_by(const Senders& senders, const Caller& caller) {
  if (caller.local) return senders.packaged_pages;
  return std::ranges::any_of(
      senders.sites, [&caller](const std::string& origin) { return guard::ProductSite(origin).contains(caller.url); });
}

}  // namespace

Admission admit_command(std::string_view name, const Caller& caller, std::span<const AppCommand> commands) {
  const auto command = std::ranges::find(commands, name, &AppCommand::name);
  if (command == commands.end()) return {Admission::no_command, 0, name, {}};
  if (!sent_by(command->senders, caller)) return {Admission::refuse_acl, 0, name, {}};
  return {Admission::admit_application, 0, name, {}, static_cast<std::size_t>(command - commands.begin())};
}

Admission admit(std::string_view name, const Caller& caller, const CapabilitySet& capabilities,
                std::span<const std::unique_ptr<Extension>> extensions, std::span<const AppCommand> commands) {
  const Admission first = admit(name, caller, capabilities, extensions);
  return first.outcome == Admission::admit_application ? admit_command(name, caller, commands) : first;
}

}  // namespace norva
