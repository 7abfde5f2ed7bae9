#pragma once
// The shell's core command groups (app, event, image, menu, path, resources, tray, webview,
// window): extensions that know their full command lists. The commands that are cheap and
// meaningful here answer; every other one is refused as unsupported, never faked.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "norva/core/app.hpp"
#include "norva/core/extension.hpp"

namespace norva {

// The shell's own version, as `plugin:app|norva_version` reports it.
inline constexpr std::string_view norva_version = "0.1.0";

// Event payloads nest at most this deep (the common JSON libraries' own default); deeper ones are
// refused before they are copied or serialised, both of which recurse once per level.
inline constexpr std::size_t max_payload_depth = 128;
std::string payload_too_deep_text();

// The nine groups' command lists, in the order of their manifests' keys (command_lists.cpp).
std::span<const CommandList> core_command_lists();
// REQUIRES: `name` is one of the nine groups.
const CommandList& core_command_list(std::string_view name);

// The groups, in the order of core_command_lists().
std::vector<std::unique_ptr<Extension>> core_groups();

}  // namespace norva
