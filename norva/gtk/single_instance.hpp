#pragma once
// One owner of a data folder at a time. Two engines writing one folder's storage files lose the
// site's data, so a later launch hands itself to the process that owns the folder and ends.
#include <functional>
#include <memory>
#include <string>

namespace norva::gtk {

class FolderOwner {
 public:
  // Makes this process the owner of `data_dir`, or hands this launch to the running owner.
  // Returns the ownership (held until it is destroyed) with `on_launch` called on the main
  // loop for each later launch; returns null when the running owner has taken this launch.
  // Throws Error when the folder cannot be locked, no endpoint can be made, or an owner exists
  // but does not answer.
  static std::unique_ptr<FolderOwner> claim(const std::string& data_dir, std::function<void()> on_launch);

  ~FolderOwner();
  FolderOwner(const FolderOwner&) = delete;
  FolderOwner& operator=(const FolderOwner&) = delete;

  // Later launches are no longer taken (the loop has ended); the folder stays owned.
  void stop_listening();

 private:
  FolderOwner(int lock_fd, int listen_fd, std::string socket_path, std::function<void()> on_launch);
  static int on_connection(int fd, unsigned condition, void* self);

  int lock_fd_;
  int listen_fd_;
  unsigned watch_ = 0;
  std::string socket_path_;  // the socket's file, to remove; empty for an abstract name
  std::function<void()> on_launch_;
};

}  // namespace norva::gtk
