// The capability set as built into the shipping executable, checked against the permission rule:
// each permission is "allow-"/"deny-" and one command of its extension, underscores as hyphens;
// each grant is an allow permission reached through a default set.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "desktop/config.hpp"
#include "norva/core/error.hpp"
#include "norva/core/groups/groups.hpp"
#include "norva/core/permissions.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {
namespace {

const norva::CapabilitySet& capabilities() {
  static const norva::CapabilitySet set = build_capabilities();
  return set;
}

std::string hyphenated(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// What pages send for a command of the manifest `key`.
std::string call_name(std::string_view key, std::string_view command) {
  if (key.starts_with("core:")) key.remove_prefix(5);
  return "plugin:" + std::string(key) + "|" + std::string(command);
}

TEST(Capabilities, EveryPermissionFollowsTheRule) {
  const auto& set = capabilities();
  EXPECT_FALSE(set.has_app_manifest);
  std::set<std::string> keys;
  std::size_t permissions = 0;
  for (const auto& [key, manifest] : set.manifests) {
    keys.insert(key);
    ASSERT_TRUE(manifest.default_set) << key;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(manifest.sets.empty()) << key;
    EXPECT_FALSE(manifest.global_scope_schema) << key;
    for (const auto& [name, permission] : manifest.permissions) {
      ++permissions;
      EXPECT_EQ(permission.identifier, name);
      const bool allow = name.starts_with("allow-");
      ASSERT_TRUE(allow || name.starts_with("deny-")) << key << ":" << name;
      const auto& commands = allow ? permission.allow : permission.deny;
      ASSERT_EQ(commands.size(), 1u) << key << ":" << name;
      EXPECT_TRUE((allow ? permission.deny : permission.allow).empty()) << key << ":" << name;
      EXPECT_EQ(name, (allow ? "allow-" : "deny-") + hyphenated(commands[0]));
      // Each allow has its deny, and the other way round.
      EXPECT_TRUE(manifest.permissions.contains((allow ? "deny-" : "allow-") + hyphenated(commands[0]))) << name;
    }
  }
  EXPECT_EQ(keys, (std::set<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                         "core:resources", "core:tray", "core:webview", "core:window", "shell"}));
  EXPECT_TRUE(set.manifests.at("core").permissions.empty());
  EXPECT_EQ(permissions, 328u);
}

// The manifests come from the lists the extensions route by: a command the shell knows always has
// its two permissions, and no permission names a command the shell does not know.
TEST(Capabilities, ManifestsAreTheExtensionsOwnLists) {
  const auto& set = capabilities();
  auto lists = std::vector<norva::CommandList>(norva::core_command_lists().begin(), norva::core_command_lists().end());
  lists.push_back(norva::shell::command_list());
  for (const auto& list : lists) {
    const auto& manifest = set.manifests.at(std::string(list.key));
    EXPECT_EQ(manifest.permissions.size(), 2 * list.commands.size()) << list.key;
    for (const auto command : list.commands)
      EXPECT_TRUE(manifest.permissions.contains("allow-" + hyphenated(std::string(command)))) << command;
    EXPECT_TRUE(std::equal(list.defaults.begin(), list.defaults.end(), manifest.default_set->permissions.begin(),
                           manifest.default_set->permissions.end()))
        << list.key;
  }
}

TEST(Capabilities, GrantsAreTheDefaultSetsForLocalPagesOfMain) {
  const auto& set = capabilities();
  // Everything the default sets reach, resolved from the manifests themselves.
  std::set<std::string> reached;
  const auto& core = set.manifests.at("core").default_set->permissions;
  std::vector<std::string> sets(core.begin(), core.end());
  sets.push_back("shell:default");
  for (const auto& id : sets) {
    const auto key = id.substr(0, id.rfind(':'));
    const auto& manifest = set.manifests.at(key);
    for (const auto& member : manifest.default_set->permissions) {
      const auto& permission = manifest.permissions.at(member);  // every member is a permission of its manifest
      ASSERT_EQ(permission.allow.size(), 1u) << member;
      reached.insert(call_name(key, permission.allow[0]));
    }
  }
  EXPECT_EQ(reached.size(), 89u);
  std::set<std::string> granted;
  for (const auto& [command, grants] : set.allowed) {
    granted.insert(command);
    ASSERT_EQ(grants.size(), 1u) << command;
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_TRUE(std::holds_alternative<norva::Grant::Local>(grants[0].context));
    EXPECT_FALSE(grants[0].scope_id);
  }
  EXPECT_EQ(granted, reached);
  EXPECT_TRUE(set.denied.empty());
  EXPECT_TRUE(set.command_scopes.empty());
  EXPECT_TRUE(set.global_scopes.empty());
  for (const auto* name : {"plugin:shell|execute", "plugin:window|set_title", "plugin:app|app_show", "open_external"})
    EXPECT_FALSE(set.allowed.contains(name)) << name;
}

TEST(Capabilities, UnknownPermissionsAreRefused) {
  auto set = capabilities();
  const norva::Grant grant;
  for (const auto* id : {"core:nosuch", "nosuch:default", "shell:allow-nothing", "default", "core:window:deny"})
    EXPECT_THROW(norva::grant(set, id, grant), norva::Error) << id;
}

}  // namespace
}  // namespace pictavo
