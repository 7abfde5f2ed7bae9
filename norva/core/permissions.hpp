#pragma once
// Permission manifests and grants, derived from the extensions' command lists by one rule: each
// command has the permissions "allow-<command>" and "deny-<command>" (underscores as hyphens).
#include <span>
#include <string_view>

#include "norva/core/acl.hpp"
#include "norva/core/extension.hpp"

namespace norva {

// The manifest of one extension: two permissions per command, and its default set.
PermissionManifest manifest_of(const CommandList& list);

// The manifest filed under "core": no permissions, a default set naming each group's default set
// ("core:window:default", ...).
PermissionManifest core_manifest(std::span<const CommandList> groups);

// Adds `like` as a grant of every command that the permission or set `identifier` allows, to
// `set.allowed`. The identifier is a manifest key, a colon and a member: "core:default",
// "shell:allow-open"; a set's members may name other manifests' sets. Throws Error when the
// identifier names nothing in `set.manifests`.
void grant(CapabilitySet& set, std::string_view identifier, const Grant& like);

}  // namespace norva
