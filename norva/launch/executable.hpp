#pragma once
// Where the running program's own files are: everything it ships sits beside its executable (the
// build tree) or in the executable's private folder (the package), found from the executable's
// resolved path, so no search path and no wrapper script are needed. No GTK here: the launch
// that hands over to a running copy uses it before any of the engine is loaded.
#include <filesystem>

namespace norva::launch {

// The folder of the running executable. Throws Error when it cannot be found.
std::filesystem::path executable_dir();

// The folder WebKit loads our web-process extension from. Throws Error when it is missing.
std::filesystem::path web_extension_dir();

}  // namespace norva::launch
