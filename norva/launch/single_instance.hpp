#pragma once
// One owner of a data folder at a time. Two engines writing one folder's storage files lose the
// site's data, so a later launch hands itself to the process that owns the folder and ends.
#include <functional>
#include <memory>
#include <string>

#include "norva/core/error.hpp"

namespace norva::launch {

// Asks the running owner of `data_dir`, if there is one listening, to take this launch: true once
// it has. Needs no lock and no GTK, so a launch can ask before it loads the engine; false says
// nothing about the folder (no owner, one starting or ending, one not answering): the lock decides
// then (FolderOwner::claim). Throws Error when the folder cannot be opened.
bool hand_over_to_owner(const std::string& data_dir);

class FolderOwner {
 public:
  // The folder's lock cannot be had at all (a file system without locks, say).
  struct Unlockable : Error {
    using Error::Error;
  };

  // Makes this process the owner of `data_dir`, or hands this launch to the running owner.
  // Returns the ownership (held until it is destroyed) with `on_launch` called on the main
  // loop for each later launch (kept for take_launches when empty); returns null when the
  // running owner has taken this launch.
  // Throws Unlockable when the folder cannot be locked; Error when an owner exists but does not
  // answer. An owner that cannot listen keeps the folder, and says so on standard error.
  static std::unique_ptr<FolderOwner> claim(const std::string& data_dir, std::function<void()> on_launch);

  ~FolderOwner();
  FolderOwner(const FolderOwner&) = delete;
  FolderOwner& operator=(const FolderOwner&) = delete;

  // Later launches are no longer taken (the loop has ended); the folder stays owned.
  void stop_listening();

  // From now on `on_launch` opens each later launch's window; those taken before (answered while
  // the app started: its window shows before its engine is loaded) follow, in order, once the
  // main loop is idle.
  void take_launches(std::function<void()> on_launch);

 private:
  FolderOwner(int lock_fd, int listen_fd, std::string socket_path, std::function<void()> on_launch);
  static int on_connection(int fd, unsigned condition, void* self);

  int lock_fd_;
  int listen_fd_;  // -1 when it could not listen
  unsigned watch_ = 0;
  std::string socket_path_;  // the socket's file, to remove
  std::function<void()> on_launch_;
  unsigned waiting_ = 0;  // launches taken before there was an on_launch
  unsigned replay_ = 0;   // the idle source that opens them
};

// How a launch claims its data folder before any engine touches it: a copy that does not own it
// hands its launch over (null `owner`, `handed_over`). Without a lock at all (a file system
// without locks, say), it runs as every launch did before, with no owner, and says so on standard
// error. An owner that does not answer ends this launch (Error): two engines would lose the
// site's data.
struct Claim {
  bool handed_over = false;
  std::unique_ptr<FolderOwner> owner;
};
Claim claim_folder(const std::string& data_dir);

}  // namespace norva::launch
