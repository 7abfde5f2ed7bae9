#include "norva/core/error.hpp"

#include <atomic>
#include <cstdio>

#include "norva/core/os.hpp"

namespace norva {
namespace {
std::atomic<FatalNotice> notice{nullptr};
}  // namespace

void set_fatal_notice(FatalNotice to) { notice = to; }

void fatal_stop(std::string_view message, std::string_view cause) {
  std::string line(message);
  if (!cause.empty()) line.append(": ").append(cause);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // Taken, so that a stop inside the notice (or on another thread meanwhile) ends at once.
  if (const FatalNotice tell = notice.exchange(nullptr)) tell(message, cause);
  os::fail_fast();
}

}  // namespace norva
