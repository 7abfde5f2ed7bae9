/*
 * Turns remembered answers into a verdict: settle() does so for the parts of a request,
 * query_state() for a state query, after looking the name up in the permission table.
 */
#include "norva/guard/page_permissions.hpp"

#include <algorithm>

namespace norva::guard {

std::optional<PagePermission> page_permission(std::string_view name) {
  const auto it = std::ranges::find(page_permissions, name, &PagePermission::name);
  if (it != std::end(page_permissions)) return *it;
  // The bare prefix names no domain and gets nothing. The returned name views the caller's text,
  // so that text must outlive it.
  if (name.starts_with(storage_access_prefix) && name.size() > storage_access_prefix.size())
    return PagePermission{name, true, false};
  return std::nullopt;
}

bool may_ask(const ProductSite& site, std::string_view document) {
  const std::string origin = origin_of(document);
  return !origin.empty() && site.contains(origin);
}

Settled settle(std::span<const std::optional<bool>> answers) {
  // all_of holds for an empty list, so without this line a request with no parts would be allowed.
  if (answers.empty()) return Settled::ask;
  if (std::ranges::any_of(answers, [](const auto& a) { return a == false; })) return Settled::refuse;
  // Camera true with microphone unanswered fails this test and is asked about.
  if (std::ranges::all_of(answers, [](const auto& a) { return a == true; })) return Settled::allow;
  return Settled::ask;
}

bool device_info_allowed(std::optional<bool> camera, std::optional<bool> microphone) {
  return camera.value_or(false) || microphone.value_or(false);
}

std::optional<PermissionState> query_state(std::string_view name, bool may, std::optional<bool> remembered) {
  const auto permission = page_permission(name);
  if (!permission || !permission->queryable) return std::nullopt;
  if (!may || remembered == false) return PermissionState::denied;
  return remembered ? PermissionState::granted : PermissionState::prompt;
}

}  // namespace norva::guard
