#pragma once
// Where the owner of a data folder listens for later launches. The name comes from the folder
// alone, so no difference in the launches' environments (XDG_RUNTIME_DIR set for one and not the
// other) makes them look in two places; and it lies inside the folder, which is the user's alone
// (0700), so no other user can take the name first. A socket's path holds 107 bytes and a
// folder's path may be longer: then the path goes through the folder as the caller opened it
// (/proc/self/fd/N), which names the same file from any process.
#include <cstddef>
#include <string>
#include <string_view>

namespace norva::launch {

// The size of a Unix socket address's path, its terminating NUL included.
inline constexpr std::size_t socket_path_size = 108;
inline constexpr std::string_view instance_socket_name = "instance.socket";

// The path to bind or connect to for the owner of `data_dir`; `folder_fd` is the caller's open
// descriptor of that folder, used when `data_dir`'s own path is too long or not absolute.
std::string instance_socket_path(std::string_view data_dir, int folder_fd);

}  // namespace norva::launch
