#include "norva/core/error.hpp"

#include <cstdio>

#include "norva/core/os.hpp"

namespace norva {

void fatal_stop(std::string_view message, std::string_view cause) {
  std::string line(message);
  if (!cause.empty()) line.append(": ").append(cause);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  os::fail_fast();
}

}  // namespace norva
