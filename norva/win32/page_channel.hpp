#pragma once
// The page bridge's channel on WebView2: web messages out of the page, answers posted back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/bytes.hpp"
#include "norva/win32/transport_script.hpp"  // transport_script: the page end (transport.js)

namespace norva::win32 {

// The token the page end makes for its document (transport.js): 128 random bits, lower-case hex.
inline constexpr std::size_t document_token_length = 32;

// One page call as the transport sends it.
struct PageCall {
  std::uint64_t id;
  std::string token;  // the sending document's: its answer is taken only by that document
  std::string header;
  std::optional<Bytes> bytes;
};

// The call in a web message's text; nothing for anything the transport could not have sent.
std::optional<PageCall> parse_page_call(const std::string& text);

// The message that answers call `id` with (ok, JSON text); only the document holding `token` takes it.
std::string reply_text(std::uint64_t id, std::string_view token, bool ok, const std::string& json);

}  // namespace norva::win32
