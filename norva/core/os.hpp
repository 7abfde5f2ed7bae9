#pragma once
// The few OS services the core needs; each back end defines them.
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace norva::os {

// Runs `body` on a new thread with the given stack size and name and waits for it to end.
// Returns false when the thread could not be started (then `body` has not run).
bool run_on_thread(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body);

// Fills `out` from the OS's secure random source; throws Error when it is unavailable.
void secure_random(std::span<std::byte> out);

// `Bytes` secure random bytes, hex-encoded (invoke keys, CSP nonces).
template <std::size_t Bytes>
std::string random_hex() {
  std::array<std::byte, Bytes> raw{};
  secure_random(raw);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(Bytes * 2);
  for (const std::byte b : raw) {
    out += digits[std::to_integer<unsigned>(b) >> 4];
    out += digits[std::to_integer<unsigned>(b) & 0xF];
  }
  return out;
}

// The user's local application-data folder (Linux: $XDG_DATA_HOME or ~/.local/share);
// empty when it cannot be determined.
std::string local_data_dir();

}  // namespace norva::os
