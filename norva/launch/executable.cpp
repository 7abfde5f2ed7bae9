#include "norva/launch/executable.hpp"

#include <system_error>

#include "norva/core/error.hpp"

namespace norva::launch {

namespace fs = std::filesystem;

fs::path executable_dir() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw Error("cannot locate the running executable: " + ec.message());
  return exe.parent_path();
}

// The web-process extension ships beside the executable (build tree) or in its lib folder.
fs::path web_extension_dir() {
  const auto bin = executable_dir();
  for (const auto& dir : {bin / "norva-webext", bin / ".." / "lib" / "norva-webext"})
    if (fs::exists(dir / "libnorva-webext.so")) return dir;
  throw Error("the web process extension libnorva-webext.so is missing beside " + bin.string());
}

}  // namespace norva::launch
