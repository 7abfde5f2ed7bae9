#pragma once
// Hex digits, both ways: invoke keys and nonces, the Windows transport's byte buffers, %XX escapes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/bytes.hpp"

namespace norva::hex {

enum class Case { lower, upper };

// Appends the two digits of `byte`.
inline void append(std::string& out, std::uint8_t byte, Case letters = Case::lower) {
  const char* digits = letters == Case::lower ? "0123456789abcdef" : "0123456789ABCDEF";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// The value of one digit, or -1. Only `Case::lower` letters when the writer never writes others.
inline int value(char c, std::optional<Case> only = std::nullopt) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f' && only != Case::upper) return c - 'a' + 10;
  if (c >= 'A' && c <= 'F' && only != Case::lower) return c - 'A' + 10;
  return -1;
}

// The bytes `text` spells, two digits each; nothing when it spells none.
inline std::optional<Bytes> decode(std::string_view text, std::optional<Case> only = std::nullopt) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i], only), low = value(text[i + 1], only);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

}  // namespace norva::hex
