#pragma once
// What the engine's permission requests of a page get (notifications, location, camera, …): one
// table of the permissions, and the rules over it. Only the product site's own document may ask;
// device names follow the camera and microphone answers; screen sharing is asked every time, as
// in browsers; a remembered "block" for any part of a request refuses it, and a remembered "allow"
// for every part lets it through.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "norva/guard/site.hpp"

namespace norva::guard {

struct PagePermission {
  std::string_view name;  // as the answers file and the Permissions API name it
  bool remembered;        // "Always" is kept for it
  bool queryable;         // navigator.permissions.query() gets our answer (else the engine's own)
};

// Every permission a page may be asked about. A request for cookies and site data across sites is
// kept under storage_access_prefix + the asking domain.
inline constexpr PagePermission page_permissions[] = {
    {"notifications", true, true},    {"geolocation", true, true},       {"camera", true, true},
    {"microphone", true, true},       {"clipboard-read", true, true},    {"pointer-lock", true, false},
    {"protected-media", true, false}, {"display-capture", false, false},
};
inline constexpr std::string_view storage_access_prefix = "storage-access:";

// The table's entry for `name` (a storage-access name is remembered, not queryable); nothing for
// a name that is not ours.
std::optional<PagePermission> page_permission(std::string_view name);

// Whether the window's committed document (its URL or origin) may ask at all.
bool may_ask(const ProductSite& site, std::string_view document);

enum class Settled { allow, refuse, ask };

// What the remembered answers for the parts of one request (camera and microphone are two) make of it.
Settled settle(std::span<const std::optional<bool>> answers);

// Device names (enumerateDevices with labels): allowed once camera or microphone is; never asked.
bool device_info_allowed(std::optional<bool> camera, std::optional<bool> microphone);

enum class PermissionState { granted, denied, prompt };

// navigator.permissions.query() for `name`: nothing when the engine answers itself (a name that
// is not ours, or not queryable); denied for a document that may not ask.
std::optional<PermissionState> query_state(std::string_view name, bool may_ask, std::optional<bool> remembered);

}  // namespace norva::guard
