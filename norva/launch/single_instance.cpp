#include "norva/launch/single_instance.hpp"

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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "norva/core/error.hpp"
#include "norva/launch/instance_socket.hpp"

namespace norva::launch {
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

// Where launches find the owner of a folder: a socket inside the folder (instance_socket.hpp).
struct Endpoint {
  explicit Endpoint(const std::string& data_dir)
      : folder(open(data_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        path((std::filesystem::path(data_dir) / instance_socket_name).string()) {
    if (folder.get() < 0) throw Error(system_error("cannot open " + data_dir));
    const std::string name = instance_socket_path(data_dir, folder.get());
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  }

  Fd folder;         // the data folder, through which a path too long for a socket's address goes
  std::string path;  // the folder's own path to the socket file, to remove it
  sockaddr_un address{};
};

static_assert(sizeof(sockaddr_un::sun_path) == socket_path_size);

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
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), sizeof(endpoint.address)) != 0)
    return false;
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

bool hand_over_to_owner(const std::string& data_dir) { return hand_over(Endpoint(data_dir)); }

std::unique_ptr<FolderOwner> FolderOwner::claim(const std::string& data_dir, std::function<void()> on_launch) {
  const auto folder = std::filesystem::path(data_dir);
  const std::string lock_path = (folder / "instance.lock").string();

  Fd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) throw Unlockable(system_error("cannot open " + lock_path));
  const Endpoint endpoint(data_dir);
  const auto deadline = std::chrono::steady_clock::now() + give_up_after;
  while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) throw Unlockable(system_error("cannot lock " + lock_path));
    if (hand_over(endpoint)) return nullptr;
    // The owner is starting or ending: ask again, or own the folder once it is free.
    if (std::chrono::steady_clock::now() > deadline)
      throw Error("another copy owns the data folder " + data_dir + " but does not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Ours now: a socket file left by an owner that ended is stale.
  unlink(endpoint.path.c_str());
  Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0 ||
      bind(listener.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), sizeof(endpoint.address)) != 0 ||
      listen(listener.get(), 16) != 0) {
    // The folder stays ours: a second engine on it would lose the site's data. Later launches
    // find no one to hand over to, and end saying so.
    std::fprintf(stderr, "norva: later launches cannot open their windows in this one: %s\n",
                 system_error("cannot listen on " + endpoint.path).c_str());
    return std::unique_ptr<FolderOwner>(new FolderOwner(lock.release(), -1, {}, std::move(on_launch)));
  }
  return std::unique_ptr<FolderOwner>(
      new FolderOwner(lock.release(), listener.release(), endpoint.path, std::move(on_launch)));
}

Claim claim_folder(const std::string& data_dir) {
  try {
    Claim claim;
    claim.owner = FolderOwner::claim(data_dir, {});
    claim.handed_over = !claim.owner;
    return claim;
  } catch (const FolderOwner::Unlockable& e) {
    std::fprintf(stderr, "norva: this window runs in a process of its own: %s\n", e.what());
    return {};
  }
}

FolderOwner::FolderOwner(int lock_fd, int listen_fd, std::string socket_path, std::function<void()> on_launch)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)), on_launch_(std::move(on_launch)) {
  if (listen_fd_ >= 0)
    watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(on_connection), this);
}

FolderOwner::~FolderOwner() {
  stop_listening();
  if (replay_) g_source_remove(replay_);
  close(lock_fd_);
}

void FolderOwner::take_launches(std::function<void()> on_launch) {
  on_launch_ = std::move(on_launch);
  if (!waiting_ || replay_) return;
  // Not inside the caller's own start-up step: a later launch's window comes after it.
  replay_ = g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<FolderOwner*>(data);
        self->replay_ = 0;
        for (; self->waiting_; --self->waiting_) self->on_launch_();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void FolderOwner::stop_listening() {
  if (watch_) g_source_remove(std::exchange(watch_, 0));
  if (listen_fd_ >= 0) {
    unlink(socket_path_.c_str());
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
  // Answered first: a launch that gave up waiting (while this process was stopped, say) has
  // closed its end, so the answer fails and it gets no window it has already reported as failed.
  if (send(client.get(), answer, sizeof(answer) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(answer) - 1)) {
    if (self->on_launch_ && !self->replay_) self->on_launch_();
    else ++self->waiting_;  // the engine is still loading: its window follows
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace norva::launch
