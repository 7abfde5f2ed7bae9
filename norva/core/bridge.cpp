/*
 * Turns the text a page sends into a Message and builds the script that lets the page send it. The
 * key from new_invoke_key() is embedded by script(), comes back in each header, and is extracted
 * by decode() for key_matches() to compare. decode() itself does not judge the key, so its caller
 * must do so before acting on the message.
 */
#include "norva/core/bridge.hpp"

#include <cstdint>

#include "norva/core/bridge_script.hpp"
#include "norva/core/error.hpp"
#include "norva/core/hex.hpp"
#include "norva/core/os.hpp"

namespace norva::bridge {
namespace {

// The UTF-16 code unit of a \uXXXX escape starting at s[i], or -1.
long escaped_unit(std::string_view s, std::size_t i) {
  // The length check also covers a start past the end, which happens when the caller looks for a
  // second half after a final escape.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hex::value(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool is_high(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogates(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  std::size_t i = 0;
  while (i < json.size()) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i++];
      continue;
    }
    const long unit = escaped_unit(json, i);
    if (unit < 0) {  // some other escape: copy it whole so "\\u" is never misread
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(unit) && is_low(escaped_unit(json, i + 6))) {
      out.append(json.substr(i, 12));
      i += 12;
    } else if (is_high(unit) || is_low(unit)) {
      out += "\\ufffd";
      i += 6;
    } else {
      out.append(json.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

Message decode(std::string_view header, std::optional<Bytes> bytes) {
  if (header.size() > max_header_bytes)
    throw Error("message of " + std::to_string(header.size()) + " bytes is too large");
  // JSON.stringify escapes U+0000, and the JSON reader would stop at a raw one, ignoring the rest.
  if (header.find('\0') != std::string_view::npos) throw Error("message contains a NUL byte");
  // Without exceptions, a syntax error yields a discarded value, which the object check below
  // rejects.
  Json doc = Json::parse(replace_lone_surrogates(header), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) throw Error("message is not a JSON object");
  const auto cmd = doc.find("cmd");
  const auto key = doc.find("key");
  if (cmd == doc.end() || !cmd->is_string() || key == doc.end() || !key->is_string())
    throw Error("message lacks a string `cmd` or `key`");
  Message m{cmd->get<std::string>(), key->get<std::string>(), Json::object()};
  // Raw bytes take precedence over `args`; with neither, the body stays an empty object.
  if (bytes) {
    m.body = std::move(*bytes);
  } else if (const auto args = doc.find("args"); args != doc.end()) {
    m.body = std::move(*args);
  }
  return m;
}

std::string new_invoke_key() { return os::random_hex<32>(); }

bool key_matches(std::string_view expected, std::string_view received) {
  // Only a length mismatch returns early. After that, a differing bit sets a bit in `diff` that
  // later characters cannot clear.
  if (expected.size() != received.size()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    diff |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(received[i]);
  return diff == 0;
}

std::string script(std::string_view key, std::string_view transport) {
  std::string s(bridge_function.substr(0, bridge_function.find_last_not_of('\n') + 1));
  s += "(";
  s += transport;
  s += ", ";
  // Dumping the key as JSON supplies the quotes and escapes that make it a JS string literal, the
  // second argument of the call.
  s += Json(std::string(key)).dump();
  s += ");";
  return s;
}

}  // namespace norva::bridge
