#pragma once
// The page bridge: the script every shell web view gets first, and the decoding of what it sends.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/page_call.hpp"

namespace norva::bridge {

// Headers above this are dropped unread; nothing a page legitimately sends comes close.
inline constexpr std::size_t max_header_bytes = 64u << 20;

struct Message {
  std::string command;
  std::string key;
  InvokeBody body;
};

// Decodes one bridge message: `header` is the JSON text {cmd, key, args} that the page-side
// bridge produced, `bytes` the raw buffer when the page passed one as args.
// Throws Error saying why for anything the bridge could not have sent.
Message decode(std::string_view header, std::optional<Bytes> bytes);

// JSON.stringify escapes lone UTF-16 surrogates as \udXXX, which no UTF-8 JSON reader accepts:
// each one becomes U+FFFD, pairs are kept.
std::string replace_lone_surrogates(std::string_view json);

// A fresh invoke key: 256 bits from the OS's secure random source, hex-encoded.
std::string new_invoke_key();

// Compares without an early exit, so timing does not reveal a prefix of the key.
bool key_matches(std::string_view expected, std::string_view received);

// The bridge script. `transport` is a JS expression, supplied by the back end, evaluating to
// function(header, bytes, done) where done(ok, jsonText) answers the call.
std::string script(std::string_view key, std::string_view transport);

}  // namespace norva::bridge
