#pragma once
// Which page may call which extension command, from which origin and in which window.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/core/json.hpp"

namespace norva {

struct Grant {
  struct Local {};
  struct Remote {
    std::string url_pattern;  // a wildcard pattern over the page's full URL
  };
  std::optional<std::uint64_t> scope_id;
  std::vector<std::string> windows;   // wildcard patterns over window labels
  std::vector<std::string> webviews;  // wildcard patterns over web view labels, tried first
  std::variant<Local, Remote> context;
};

struct Permission {
  std::string identifier;
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  std::vector<std::string> allow;  // commands
  std::vector<std::string> deny;
  std::optional<std::vector<Json>> scope_allow, scope_deny;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
  std::optional<Json> global_scope_schema;
};

struct Scope {
  std::vector<Json> allow, deny;
};

struct CapabilitySet {
  bool has_app_manifest = false;
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;  // command name -> grants
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope> global_scopes;
  std::map<std::string, PermissionManifest> manifests;
};

// Shell-style wildcards, case-sensitive: `*` any run, `?` one character, `[a-z]`/`[!a]` a class.
bool wildcard_match(std::string_view pattern, std::string_view text);

struct CallerOrigin {
  bool local = false;  // served by the shell's own local scheme
  std::string url;
};

// The text a page gets when admission refuses it a command: "Command {name} not allowed by ACL".
std::string acl_refusal(std::string_view command);

// The grants that admit this caller to `command`; empty means no access.
std::vector<const Grant*> access(const CapabilitySet& set, std::string_view command, const CallerOrigin& origin,
                                 std::string_view window, std::string_view webview);

}  // namespace norva
