#pragma once
// The shell's core command groups (app, event, image, menu, path, resources, tray, webview,
// window): extensions that know their full command lists. The commands that are cheap and
// meaningful here answer; every other one is refused as unsupported, never faked.
#include <memory>
#include <vector>

#include "norva/core/app.hpp"

namespace norva {

// The shell's own version, as `plugin:app|norva_version` reports it.
inline constexpr std::string_view norva_version = "0.1.0";

std::vector<std::unique_ptr<Extension>> core_groups();

}  // namespace norva
