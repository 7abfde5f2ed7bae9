#include "norva/launch/instance_socket.hpp"

namespace norva::launch {

std::string instance_socket_path(std::string_view data_dir, int folder_fd) {
  std::string path(data_dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += instance_socket_name;
  // A relative path would name another file for a launch started in another folder.
  if (data_dir.starts_with('/') && path.size() < socket_path_size) return path;
  return "/proc/self/fd/" + std::to_string(folder_fd) + "/" + std::string(instance_socket_name);
}

}  // namespace norva::launch
