#pragma once
// What the shell's local scheme answers, from the packaged pages; never from the disk. Each back
// end serves it under an address of its own and asks serve_local for every request.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/core/config.hpp"

namespace norva {

struct LocalResponse {
  int status = 404;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

// Placeholders a packaged HTML page may hold; each is replaced by a fresh nonce per response.
inline constexpr std::string_view script_nonce_placeholder = "__NORVA_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__NORVA_STYLE_NONCE__";

LocalResponse serve_local(const Assets& assets, const Config::Security& security, std::string_view request_path);

// The policy with extra sources appended to its script-src and style-src; unchanged without any.
std::string csp_with_sources(std::string_view csp, const std::vector<std::string>& script_sources,
                             const std::vector<std::string>& style_sources);

}  // namespace norva
