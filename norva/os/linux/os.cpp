// The OS services on Linux: POSIX, with Linux's getrandom and thread names. No display needed, so the
// core's unit tests use them too.
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/os.hpp"

namespace norva::os {

void fail_fast() { std::abort(); }

void secure_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("secure random source unavailable: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

void run_on_thread(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body) {
  struct Start {
    std::string name;  // the kernel keeps 15 bytes
    const std::function<void()>& body;
  } start{std::string(name.substr(0, 15)), body};
  const auto fail = [](int code) { throw Error(std::string("cannot start a thread: ") + std::strerror(code)); };
  pthread_attr_t attr;
  if (const int code = pthread_attr_init(&attr)) fail(code);
  int code = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  const auto entry = [](void* arg) -> void* {
    const auto* s = static_cast<const Start*>(arg);
    pthread_setname_np(pthread_self(), s->name.c_str());  // named before any of the body runs
    s->body();
    return nullptr;
  };
  // `start` outlives the thread: we join before returning.
  if (code == 0) code = pthread_create(&thread, &attr, entry, &start);
  pthread_attr_destroy(&attr);
  if (code != 0) fail(code);
  pthread_join(thread, nullptr);
}

std::string local_data_dir() {
  // The XDG base-directory rules: an absolute $XDG_DATA_HOME, else ~/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

std::string keep_private(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return std::strerror(errno);
  if ((info.st_mode & 0077) == 0) return {};
  if (chmod(folder.c_str(), S_IRWXU) != 0) return std::strerror(errno);
  return {};
}

}  // namespace norva::os
