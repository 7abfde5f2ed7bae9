#pragma once
// The shell's local scheme on WebKitGTK: "norva://localhost/...", answered from the packaged pages.
#include <webkit2/webkit2.h>

#include <string_view>

#include "norva/core/backend.hpp"

namespace norva::gtk {

inline constexpr std::string_view local_scheme = "norva";

// Whether a document at `url` was served by the local scheme. Only the custom scheme counts: an
// http://*.localhost address would be fetched from the network here.
bool is_local_url(std::string_view url);

// Answers the scheme in `context` from the host's packaged pages, never from the disk.
// REQUIRES: `host` outlives `context`.
void serve_local_scheme(WebKitWebContext* context, BackendHost& host);

}  // namespace norva::gtk
