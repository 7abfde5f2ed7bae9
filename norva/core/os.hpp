#pragma once
// The OS services the core relies on. Each OS has one file that defines all of them
// (norva/<os>/os.cpp), and the build links exactly one; the core depends on none of them.
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "norva/core/hex.hpp"

namespace norva::os {

// Ends the process at once through the OS's fail-fast service: no exception handler, no exit
// handler, no clean-up. REQUIRES: the diagnostic is written (fatal_stop in error.hpp does both).
[[noreturn]] void fail_fast();

// Runs `body` on a new thread with the given stack size and name and waits for it to end.
// Throws Error, without running `body`, when the OS cannot start such a thread.
void run_on_thread(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body);

// Fills `out` from the OS's secure random source. Throws Error when it is unavailable.
void secure_random(std::span<std::byte> out);

// The user's local application-data folder, where each app keeps a folder named by its
// identifier, by the desktop's own convention; empty when it cannot be determined.
std::string local_data_dir();

// Closes `folder` to every other user of the machine (it holds the site's cookies and sign-ins):
// where the OS has per-folder modes, loosened ones are tightened to the owner's alone. Returns
// why that failed, or nothing; a failure leaves the folder usable, as it was.
std::string keep_private(const std::string& folder);

// `Bytes` secure random bytes, hex-encoded (invoke keys, CSP nonces).
template <std::size_t Bytes>
std::string random_hex() {
  std::array<std::byte, Bytes> raw{};
  secure_random(raw);
  std::string out;
  out.reserve(Bytes * 2);
  for (const std::byte b : raw) hex::append(out, std::to_integer<std::uint8_t>(b));
  return out;
}

}  // namespace norva::os
