// The owner's socket is named from the data folder alone and lies inside it, whatever its length.
#include "norva/launch/instance_socket.hpp"

#include <gtest/gtest.h>

namespace norva::launch {
namespace {

TEST(InstanceSocket, InsideTheFolderAndAlwaysWithinASocketPath) {
  const std::string longest(socket_path_size - 1 - std::string("/instance.socket").size(), 'd');
  struct Case {
    std::string data_dir;
    std::string want;
  };
  const Case cases[] = {
      {"/home/ann/.local/share/com.pictavo.desktop", "/home/ann/.local/share/com.pictavo.desktop/instance.socket"},
      {"/home/ann/data/", "/home/ann/data/instance.socket"},
      {"/" + longest.substr(1), "/" + longest.substr(1) + "/instance.socket"},  // 107 bytes: fits
      {"/" + longest, "/proc/self/fd/7/instance.socket"},                       // 108: does not
      {"/" + std::string(4000, 'h'), "/proc/self/fd/7/instance.socket"},
      {"relative/folder", "/proc/self/fd/7/instance.socket"},
  };
  for (const auto& c : cases) {
    const std::string path = instance_socket_path(c.data_dir, 7);
    EXPECT_EQ(path, c.want) << c.data_dir.size();
    EXPECT_LT(path.size(), socket_path_size);
  }
  EXPECT_EQ(instance_socket_path("/" + std::string(200, 'h'), 2147483647), "/proc/self/fd/2147483647/instance.socket");
}

}  // namespace
}  // namespace norva::launch
