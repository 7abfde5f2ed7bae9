// The one web context: the engine's data and cache folders, and everything else every web view
// shares.
#include <cstdio>
#include <filesystem>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/os.hpp"
#include "norva/gtk/backend.hpp"
#include "norva/gtk/local_scheme.hpp"
#include "norva/gtk/downloads/downloads.hpp"
#include "norva/gtk/permission_answers.hpp"
#include "norva/gtk/spelling.hpp"

namespace norva::gtk {

namespace fs = std::filesystem;

// The engine's caches, in the user's cache folder (XDG_CACHE_HOME), named as the data folder is:
// what backups skip and cache cleaners clear. Closed to other users, as the data folder is.
std::string engine_cache_folder(const std::string& identifier) {
  const auto folder = fs::path(g_get_user_cache_dir()) / identifier;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Error("failed to create the web view cache folder " + folder.string() + ": " + ec.message());
  if (const auto why = os::keep_private(folder.string()); !why.empty())
    std::fprintf(stderr, "norva: the web view cache folder %s stays open to other users: %s\n", folder.c_str(),
                 why.c_str());
  return folder.string();
}

// Earlier versions kept the engine's caches in "<data folder>/cache"; the cookies and storage
// beside it stay. Called while this process owns the data folder, before the engine starts.
void remove_old_cache(const std::string& data_dir) {
  const auto old = fs::path(data_dir) / "cache";
  std::error_code ec;
  fs::remove_all(old, ec);  // a link there goes, not what it points to
  if (ec) std::fprintf(stderr, "norva: the old web view cache %s stays: %s\n", old.c_str(), ec.message().c_str());
}

WebKitWebContext* GtkBackend::web_context() {
  if (context_) return context_.get();
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (!data_dir_.empty()) {
    remove_old_cache(data_dir_);
    const auto cache_dir = engine_cache_folder(host_.context().config.identity.identifier);
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir_.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  } else {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(nullptr));
  }
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!data_dir_.empty()) {
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_.get()),
                                                 (data_dir_ + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  watch_downloads(context_.get());
  load_permissions(context_.get(), data_dir_);
  // Finding the dictionaries loads the spell checker's providers: not before the first window shows.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer c) {
        check_spelling(WEBKIT_WEB_CONTEXT(c));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(context_.get()), g_object_unref);
  webkit_web_context_set_web_extensions_directory(context_.get(), extension_dir_.c_str());
  serve_local_scheme(context_.get(), host_);
  return context_.get();
}

}  // namespace norva::gtk
