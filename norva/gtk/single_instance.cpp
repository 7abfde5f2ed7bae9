#include "norva/gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "norva/core/error.hpp"
#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

constexpr char request[] = "launch\n";
constexpr char answer[] = "ok\n";
constexpr int answer_timeout_ms = 5000;
// How long a launch waits for an owner that is starting or ending.
constexpr auto give_up_after = std::chrono::seconds(15);

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Where launches find the owner of a folder. Its name comes from the folder, so that it fits
// however long the folder's path is (a socket's path may hold only 107 bytes): a file in the
// user's own runtime folder, else a name in the abstract namespace, which has no file to leave.
struct Endpoint {
  sockaddr_un address{};
  socklen_t size = 0;
  std::string path;  // of the socket file; empty for an abstract name
  std::string shown;
};

bool private_folder(const char* dir) {
  struct stat info {};
  return dir && dir[0] == '/' && stat(dir, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 0077) == 0;
}

Endpoint endpoint_for(const std::string& data_dir) {
  const GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_dir.c_str(), -1));
  const std::string name = "norva-" + std::string(digest.get(), 32) + ".socket";
  Endpoint e;
  e.address.sun_family = AF_UNIX;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (private_folder(runtime_dir)) {
    e.path = std::string(runtime_dir) + "/" + name;
    if (e.path.size() < sizeof(e.address.sun_path)) {
      std::memcpy(e.address.sun_path, e.path.c_str(), e.path.size() + 1);
      e.size = sizeof(e.address);
      e.shown = e.path;
      return e;
    }
    e.path.clear();
  }
  // Abstract names are per network namespace, not per user: the uid keeps users apart, and both
  // ends check who the other is.
  const std::string abstract = std::to_string(getuid()) + "-" + name;
  std::memcpy(e.address.sun_path + 1, abstract.data(), abstract.size());
  e.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  e.shown = "@" + abstract;
  return e;
}

// Only processes of the same user may hand over or take a launch.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Asks the owner to take this launch; true once it has answered that it did.
bool hand_over(const Endpoint& endpoint) {
  const Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.size) != 0) return false;
  if (!same_user(fd.get())) return false;
  if (send(fd.get(), request, sizeof(request) - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(request) - 1))
    return false;
  pollfd ready{fd.get(), POLLIN, 0};
  if (poll(&ready, 1, answer_timeout_ms) != 1) return false;
  char got[sizeof(answer)] = {};
  return recv(fd.get(), got, sizeof(answer) - 1, 0) == static_cast<ssize_t>(sizeof(answer) - 1) &&
         std::memcmp(got, answer, sizeof(answer) - 1) == 0;
}

}  // namespace

std::unique_ptr<FolderOwner> FolderOwner::claim(const std::string& data_dir, std::function<void()> on_launch) {
  const auto folder = std::filesystem::path(data_dir);
  const std::string lock_path = (folder / "instance.lock").string();
  const Endpoint endpoint = endpoint_for(data_dir);

  Fd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) throw Error(system_error("cannot open " + lock_path));
  const auto deadline = std::chrono::steady_clock::now() + give_up_after;
  while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) throw Error(system_error("cannot lock " + lock_path));
    if (hand_over(endpoint)) return nullptr;
    // The owner is starting or ending: ask again, or own the folder once it is free.
    if (std::chrono::steady_clock::now() > deadline)
      throw Error("another copy owns the data folder " + data_dir + " but does not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Ours now: a socket file left by an owner that ended is stale.
  if (!endpoint.path.empty()) unlink(endpoint.path.c_str());
  Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0 ||
      bind(listener.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.size) != 0 ||
      listen(listener.get(), 16) != 0)
    throw Error(system_error("cannot listen on " + endpoint.shown));
  return std::unique_ptr<FolderOwner>(
      new FolderOwner(lock.release(), listener.release(), endpoint.path, std::move(on_launch)));
}

FolderOwner::FolderOwner(int lock_fd, int listen_fd, std::string socket_path, std::function<void()> on_launch)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)), on_launch_(std::move(on_launch)) {
  watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(on_connection), this);
}

FolderOwner::~FolderOwner() {
  stop_listening();
  close(lock_fd_);
}

void FolderOwner::stop_listening() {
  if (watch_) g_source_remove(std::exchange(watch_, 0));
  if (listen_fd_ >= 0) {
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
    close(std::exchange(listen_fd_, -1));
  }
}

int FolderOwner::on_connection(int fd, unsigned, void* data) {
  auto* self = static_cast<FolderOwner*>(data);
  const Fd client(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (client.get() < 0 || !same_user(client.get())) return G_SOURCE_CONTINUE;
  // A launching copy sends its request at once; a peer that does not is not waited for long.
  pollfd ready{client.get(), POLLIN, 0};
  char got[sizeof(request)] = {};
  if (poll(&ready, 1, 200) != 1 || recv(client.get(), got, sizeof(request) - 1, 0) != sizeof(request) - 1 ||
      std::memcmp(got, request, sizeof(request) - 1) != 0)
    return G_SOURCE_CONTINUE;
  self->on_launch_();
  send(client.get(), answer, sizeof(answer) - 1, MSG_NOSIGNAL);
  return G_SOURCE_CONTINUE;
}

}  // namespace norva::gtk
