// The user's remembered answers: a small JSON file in the data folder, read and written whole.
#include "norva/gtk/permission_answers.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

constexpr const char* answers_key = "norva-permission-decisions";
constexpr const char* file_name = "permissions.json";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(fd_); }

 private:
  int fd_;
};

}  // namespace

PermissionAnswers::PermissionAnswers(std::string file) : file_(std::move(file)) { answers_ = read(); }

void PermissionAnswers::remember(const std::string& origin, const std::string& permission, bool allowed) {
  mine_.emplace_back(origin, permission, allowed);
  if (!file_.empty()) answers_ = read();
  for (const auto& [o, p, a] : mine_) answers_.set(o, p, a);
  if (!file_.empty()) write();
}

// A missing file means nothing is remembered. One that is no set of answers (damaged, or written
// by something else) is moved aside for the user, never written over.
guard::Answers PermissionAnswers::read() const {
  if (file_.empty()) return {};
  const auto text = read_text();
  if (!text) return {};
  if (auto answers = guard::Answers::parse(*text)) return std::move(*answers);
  set_aside();
  return {};
}

// The file's text; nothing when there is none. Opened without following a link and without
// waiting on a pipe, and read only when it is a regular file no larger than a set of answers can
// be: anything else in its place (a FIFO, a link to a device) is set aside, never read.
std::optional<std::string> PermissionAnswers::read_text() const {
  const int fd = g_open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno != ENOENT) set_aside();
    return std::nullopt;
  }
  const FileDescriptor owned(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > guard::Answers::size_limit) {
    set_aside();
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');  // one more: it may have grown
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;  // a file grown past the limit meanwhile is refused by the parser
}

void PermissionAnswers::set_aside() const {
  const auto now = GDateTimePtr(g_date_time_new_now_utc());
  const GCharPtr stamp(g_date_time_format(now.get(), "%Y%m%dT%H%M%SZ"));
  std::string aside = file_ + ".bad-" + stamp.get();
  for (int n = 2; g_file_test(aside.c_str(), G_FILE_TEST_EXISTS); ++n)
    aside = file_ + ".bad-" + stamp.get() + "-" + std::to_string(n);
  if (g_rename(file_.c_str(), aside.c_str()) == 0)
    std::fprintf(stderr, "norva: %s could not be read; kept as %s\n", file_.c_str(), aside.c_str());
  else std::fprintf(stderr, "norva: %s could not be read nor moved aside: %s\n", file_.c_str(), g_strerror(errno));
}

// Written whole to a temporary file and renamed over the old one: never half a file.
void PermissionAnswers::write() const {
  const std::string text = answers_.text();
  GError* raw = nullptr;
  if (!g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw)) {
    const GErrorPtr error(raw);
    std::fprintf(stderr, "norva: could not save permission answers to %s: %s\n", file_.c_str(), error->message);
  }
}

void load_permissions(WebKitWebContext* context, const std::string& data_dir) {
  auto answers = std::make_unique<PermissionAnswers>(data_dir.empty() ? std::string() : data_dir + "/" + file_name);
  // Each new web process learns the remembered notification answers: pages may read
  // Notification.permission without ever asking.
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext* ctx, PermissionAnswers* d) {
                     auto to_list = [](const std::vector<std::string>& origins) {
                       GList* list = nullptr;
                       for (const auto& origin : origins)
                         list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
                       return list;
                     };
                     GList* allowed = to_list(d->origins("notifications", true));
                     GList* blocked = to_list(d->origins("notifications", false));
                     webkit_web_context_initialize_notification_permissions(ctx, allowed, blocked);
                     g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
                     g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
                   }),
                   answers.get());
  keep_with(context, answers_key, std::move(answers));
}

PermissionAnswers* answers_of(WebKitWebView* view) {
  return static_cast<PermissionAnswers*>(g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), answers_key));
}

}  // namespace norva::gtk
