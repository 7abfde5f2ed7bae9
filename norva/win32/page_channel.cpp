#include "norva/win32/page_channel.hpp"

#include "norva/core/bridge.hpp"
#include "norva/core/json.hpp"

namespace norva::win32 {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the transport writes lower case only
}

std::optional<Bytes> hex_bytes(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]), low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

bool is_token(const std::string& text) {
  if (text.size() != document_token_length) return false;
  for (const char c : text)
    if (hex_digit(c) < 0) return false;
  return true;
}

}  // namespace

std::optional<PageCall> parse_page_call(const std::string& text) {
  // Nested values are dropped while parsing: a well-formed call has none.
  const Json envelope = Json::parse(
      bridge::replace_lone_surrogates(text),
      [](int depth, Json::parse_event_t, Json&) { return depth <= 1; }, /*allow_exceptions=*/false);
  if (!envelope.is_object()) return std::nullopt;
  const auto id = envelope.find("id");
  const auto token = envelope.find("token");
  const auto header = envelope.find("header");
  const auto bytes = envelope.find("bytes");
  constexpr std::uint64_t max_id = (std::uint64_t{1} << 53) - 1;  // exact in a JS number
  if (id == envelope.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0 ||
      id->get<std::uint64_t>() > max_id || token == envelope.end() || !token->is_string() ||
      !is_token(token->get<std::string>()) || header == envelope.end() || !header->is_string())
    return std::nullopt;
  if (envelope.size() != (bytes == envelope.end() ? 3u : 4u)) return std::nullopt;
  PageCall call{id->get<std::uint64_t>(), token->get<std::string>(), header->get<std::string>(), std::nullopt};
  if (bytes != envelope.end()) {
    if (!bytes->is_string()) return std::nullopt;
    call.bytes = hex_bytes(bytes->get<std::string>());
    if (!call.bytes) return std::nullopt;
  }
  return call;
}

std::string reply_text(std::uint64_t id, std::string_view token, bool ok, const std::string& json) {
  return Json::array({id, ok, json, token}).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace norva::win32
