// The page bridge's message decoding, two ways.
// Any header: decode never fails but with a reason, takes exactly the messages whose (surrogate-
// repaired) JSON is an object with string `cmd` and `key` and that hold no raw NUL byte, and
// carries their args or bytes; the surrogate repair keeps the length, changes valid JSON not at
// all and is idempotent.
// Input "S<flags><UTF-16 code units>": the header JSON.stringify would make for a string of those
// code units, lone surrogates included; it must decode, to the string with each lone surrogate
// replaced by U+FFFD.
#include <cstdint>
#include <optional>
#include <string>

#include "norva/core/bridge.hpp"
#include "norva/core/error.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

using norva::Json;
using norva::fuzz::check;

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_escape(std::string& out, unsigned unit, bool upper) {
  static constexpr char lower_digits[] = "0123456789abcdef";
  static constexpr char upper_digits[] = "0123456789ABCDEF";
  const char* digits = upper ? upper_digits : lower_digits;
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

bool high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

void stringify_case(std::string_view in) {
  const unsigned flags = in.empty() ? 0 : static_cast<unsigned char>(in[0]);
  const bool escape_all = flags & 1;  // hand-written JSON may escape every non-ASCII unit
  const bool upper = flags & 2;
  if (!in.empty()) in.remove_prefix(1);
  std::vector<unsigned> units;
  for (std::size_t i = 0; i + 1 < in.size(); i += 2)
    units.push_back(static_cast<unsigned char>(in[i]) | static_cast<unsigned>(static_cast<unsigned char>(in[i + 1]))
                                                            << 8);

  // JSON.stringify's well-formed output: lone surrogates escaped, everything else as text.
  std::string literal = "\"", expected;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const unsigned u = units[i];
    if (high(u) && i + 1 < units.size() && low(units[i + 1])) {
      const unsigned v = units[++i];
      if (escape_all) {
        append_escape(literal, u, upper);
        append_escape(literal, v, upper);
      } else {
        append_utf8(literal, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
      }
      append_utf8(expected, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
      continue;
    }
    if (high(u) || low(u)) {
      append_escape(literal, u, upper);
      append_utf8(expected, 0xFFFD);
      continue;
    }
    append_utf8(expected, u);
    if (u == '"') literal += "\\\"";
    else if (u == '\\') literal += "\\\\";
    else if (u == '\n') literal += "\\n";
    else if (u < 0x20) append_escape(literal, u, upper);
    else if (u >= 0x80 && escape_all) append_escape(literal, u, upper);
    else append_utf8(literal, u);
  }
  literal += '"';

  const std::string header = R"({"cmd":"c","key":"k","args":{"s":)" + literal + "}}";
  std::optional<norva::bridge::Message> message;
  try {
    message = norva::bridge::decode(header, std::nullopt);
  } catch (const norva::Error& e) {
    norva::fuzz::violated("a header JSON.stringify could make was not decoded", header + ": " + e.text());
  }
  const auto& args = std::get<Json>(message->body);
  check(args.is_object() && args.contains("s") && args["s"].is_string() && args["s"].get<std::string>() == expected,
        "a stringified text decoded to another text", header);
}

void header_case(std::string_view header, std::optional<norva::Bytes> bytes) {
  const std::string repaired = norva::bridge::replace_lone_surrogates(header);
  check(repaired.size() == header.size(), "surrogate repair changed the length", std::string(header));
  check(norva::bridge::replace_lone_surrogates(repaired) == repaired, "surrogate repair is not idempotent",
        std::string(header));
  if (norva::fuzz::is_json(header))
    check(repaired == header, "surrogate repair changed valid JSON", std::string(header));

  // JSON.stringify escapes U+0000, so the bridge never sends a raw NUL byte.
  const bool raw_nul = header.find('\0') != std::string_view::npos;
  const Json doc = Json::parse(repaired, nullptr, /*allow_exceptions=*/false);
  const auto string_member = [&](const char* key) {
    return doc.is_object() && doc.contains(key) && doc[key].is_string();
  };
  const bool decodable = !raw_nul && string_member("cmd") && string_member("key");

  std::optional<norva::bridge::Message> message;
  std::string why;
  try {
    message = norva::bridge::decode(header, bytes);
  } catch (const norva::Error& e) {
    why = e.text();
  }
  check(message.has_value() == decodable, message ? "an undecodable header was decoded" : "a valid header was refused",
        std::string(header));
  if (!message) {
    check(!why.empty(), "a refused header comes without a reason", std::string(header));
    return;
  }
  check(message->command == doc["cmd"].get<std::string>() && message->key == doc["key"].get<std::string>(),
        "decoded cmd or key differ from the header's", std::string(header));
  if (bytes) {
    check(std::holds_alternative<norva::Bytes>(message->body) && std::get<norva::Bytes>(message->body) == *bytes,
          "the bytes of a call were not its body", std::string(header));
    return;
  }
  static const Json no_args = Json::object();
  const Json& expected = doc.contains("args") ? doc["args"] : no_args;
  // Comparing recurses once per level: only for values shallow enough for that.
  if (norva::fuzz::depth_of(expected) < 1000)
    check(std::holds_alternative<Json>(message->body) && std::get<Json>(message->body) == expected,
          "decoded args differ from the header's", std::string(header));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = norva::fuzz::text_of(data, size);
  if (text.starts_with('S')) stringify_case(text.substr(1));
  else if (text.starts_with('B')) header_case(text.substr(1), norva::Bytes{0, 1, 0xFF});
  else header_case(text, std::nullopt);
  return 0;
}
