#include "norva/core/acl.hpp"

#include <algorithm>

namespace norva {
namespace {

// Matches one bracket class at p[0] == '['; returns the class length, or 0 when it is malformed.
std::size_t match_class(std::string_view p, char c, bool& matched) {
  std::size_t i = 1;
  const bool negate = i < p.size() && (p[i] == '!' || p[i] == '^');
  if (negate) ++i;
  bool hit = false;
  bool first = true;
  for (; i < p.size() && (first || p[i] != ']'); ++i, first = false) {
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      hit = hit || (p[i] <= c && c <= p[i + 2]);
      i += 2;
    } else {
      hit = hit || p[i] == c;
    }
  }
  if (i >= p.size()) return 0;
  matched = hit != negate;
  return i + 1;
}

bool grant_applies(const Grant& grant, const CallerOrigin& origin, std::string_view window, std::string_view webview) {
  const bool context_ok = std::visit(
      [&](const auto& ctx) {
        using T = std::decay_t<decltype(ctx)>;
        if constexpr (std::is_same_v<T, Grant::Local>) return origin.local;
        else return !origin.local && wildcard_match(ctx.url_pattern, origin.url);
      },
      grant.context);
  if (!context_ok) return false;
  const auto any = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return wildcard_match(p, label); });
  };
  return any(grant.webviews, webview) || any(grant.windows, window);
}

}  // namespace

bool wildcard_match(std::string_view p, std::string_view t) {
  // Iterative matcher with one backtrack point for the last `*`.
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, resume = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ti;
      continue;
    }
    if (pi < p.size()) {
      if (p[pi] == '?') {
        ++pi, ++ti;
        continue;
      }
      if (p[pi] == '[') {
        bool matched = false;
        if (const std::size_t len = match_class(p.substr(pi), t[ti], matched); len) {
          if (matched) {
            pi += len, ++ti;
            continue;
          }
        } else if (t[ti] == '[') {  // a lone `[` is literal
          ++pi, ++ti;
          continue;
        }
      } else if (p[pi] == t[ti]) {
        ++pi, ++ti;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    pi = star + 1;
    ti = ++resume;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string acl_refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

std::vector<const Grant*> access(const CapabilitySet& set, std::string_view command, const CallerOrigin& origin,
                                 std::string_view window, std::string_view webview) {
  if (const auto denied = set.denied.find(command); denied != set.denied.end())
    for (const auto& grant : denied->second)
      if (grant_applies(grant, origin, window, webview)) return {};
  std::vector<const Grant*> found;
  if (const auto allowed = set.allowed.find(command); allowed != set.allowed.end())
    for (const auto& grant : allowed->second)
      if (grant_applies(grant, origin, window, webview)) found.push_back(&grant);
  return found;
}

}  // namespace norva
