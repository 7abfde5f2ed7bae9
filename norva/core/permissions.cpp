#include "norva/core/permissions.hpp"

#include <algorithm>
#include <string>

#include "norva/core/error.hpp"

namespace norva {
namespace {

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// The name pages send for a command of the extension filed under `key`: "core:window" -> window.
std::string call_name(std::string_view key, std::string_view command) {
  static constexpr std::string_view core_prefix = "core:";
  if (key.starts_with(core_prefix)) key.remove_prefix(core_prefix.size());
  return "plugin:" + std::string(key) + "|" + std::string(command);
}

}  // namespace

bool CommandList::has(std::string_view command) const {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

PermissionManifest manifest_of(const CommandList& list) {
  PermissionManifest manifest;
  manifest.default_set = PermissionSet{"default", "", {list.defaults.begin(), list.defaults.end()}};
  for (const auto command : list.commands) {
    const std::string name = hyphenated(command);
    auto& allow = manifest.permissions["allow-" + name];
    allow.identifier = "allow-" + name;
    allow.allow = {std::string(command)};
    auto& deny = manifest.permissions["deny-" + name];
    deny.identifier = "deny-" + name;
    deny.deny = {std::string(command)};
  }
  return manifest;
}

PermissionManifest core_manifest(std::span<const CommandList> groups) {
  PermissionManifest manifest;
  manifest.default_set = PermissionSet{"default", "", {}};
  for (const auto& group : groups) manifest.default_set->permissions.push_back(std::string(group.key) + ":default");
  return manifest;
}

void grant(CapabilitySet& set, std::string_view identifier, const Grant& like) {
  const auto colon = identifier.rfind(':');
  const auto unknown = [&] { return Error("unknown permission `" + std::string(identifier) + "`"); };
  if (colon == std::string_view::npos) throw unknown();
  const std::string key(identifier.substr(0, colon));
  const std::string member(identifier.substr(colon + 1));
  const auto manifest = set.manifests.find(key);
  if (manifest == set.manifests.end()) throw unknown();
  if (member == "default") {
    if (!manifest->second.default_set) throw unknown();
    for (const auto& m : manifest->second.default_set->permissions)
      grant(set, m.find(':') == std::string::npos ? key + ":" + m : m, like);
    return;
  }
  const auto permission = manifest->second.permissions.find(member);
  if (permission == manifest->second.permissions.end()) throw unknown();
  for (const auto& command : permission->second.allow) set.allowed[call_name(key, command)].push_back(like);
}

}  // namespace norva
