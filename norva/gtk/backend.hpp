#pragma once
// The Linux back end: GTK 3 windows, each holding one WebKitGTK web view. Its work is split by
// job: claiming the data folder (claim_data_folder.cpp), the web context (web_context.cpp), the
// program's own files (norva/launch/executable.hpp), page messages (page_channel.cpp),
// the engine's pop-ups (popups.cpp), placing new windows (placement.cpp), the local scheme
// (local_scheme.cpp), and the parts of a window (window_parts.hpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "norva/core/backend.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/page_channel.hpp"
#include "norva/guard/popups.hpp"
#include "norva/launch/executable.hpp"
#include "norva/launch/single_instance.hpp"

namespace norva::gtk {

class GtkBackend;

// A web view as its signal handlers know it: its back end and the label its page calls carry.
struct View {
  GtkBackend* backend;
  std::string label;
  std::string site;                    // the origin its shell window was opened on; a pop-up's opener's
  guard::UserActivation activation{};  // the user's clicks and keys in its page, for pop-ups
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(BackendHost& host);

  void create_window(const WindowConfig& config) override;
  bool is_local(std::string_view url) const override;
  std::optional<WindowInfo> window_info(std::string_view label) const override;
  void toggle_maximize(std::string_view label) override;
  void evaluate(std::string_view label, const std::string& script) override;
  void run() override;
  void quit() override;

  // Makes this process the data folder's owner, or hands the launch to the owner: false then
  // (claim_data_folder.cpp). Called once, before any window.
  bool claim_data_folder();
  // Connects to the display and sets up GTK. Called once, after the data folder is claimed.
  // Throws Error when there is no display.
  void open_display();

  // Connects what every answered web view needs: page messages, new documents, pop-ups and the
  // user's input that allows them.
  // REQUIRES: `view` lives as long as `web_view`.
  void connect_view(WebKitWebView* web_view, View& view);

 private:
  struct JoinPing;
  struct Window {
    View caller;                        // what the web view's handlers get
    GtkWindow* window;                  // owned by GTK's toplevel list
    GtkBox* column;                     // owned by the window: the bars above the page, then `overlay`
    GtkOverlay* overlay;                // owned by the window
    WebKitWebView* web_view = nullptr;  // owned by the window; null until its process is chosen
    WindowConfig config;                // what the web view is made from
    std::shared_ptr<JoinPing> ping;     // while the process to join is asked
  };

  // Makes the window's web view: in the web process of `related`'s, or in one of its own when
  // null. Then the window's parts and its page.
  void make_view(Window& entry, WebKitWebView* related);
  // Asks the web process of the window `join` whether it answers at once; `entry`'s view is made
  // when it does, or when the limit has passed (norva/guard/web_process.hpp).
  void ping_then_make_view(Window& entry, Window& join);
  void on_ping_answer(const std::string& label, std::optional<std::chrono::milliseconds> answered_in);

  // The one web context, made with the first window (web_context.cpp).
  WebKitWebContext* web_context();
  // The engine asks for a pop-up (popups.cpp).
  static GtkWidget* on_create(WebKitWebView* parent, WebKitNavigationAction*, View* opener);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, View* view);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, View* view);
  // The window's first frame is drawn: its view is made next.
  static gboolean on_first_draw(GtkWidget* widget, cairo_t*, Window* entry);
  // Makes the window's own view (no process to join) after `milliseconds`, unless it has one by then.
  void make_view_after(Window& entry, unsigned milliseconds);
  // How long a window's view waits for the window's first frame.
  static constexpr unsigned first_draw_limit_ms = 3000;
  // The view's first page has committed (or failed): the view is mapped.
  static void on_first_load(WebKitWebView* web_view, WebKitLoadEvent event, gpointer);
  static void on_destroy(GtkWidget*, Window* window);
  // REQUIRES: the pop-up's widget is being destroyed.
  void close_popup(std::string label);

  BackendHost& host_;
  std::filesystem::path extension_dir_;
  PageChannel channel_{host_};
  GObjectPtr<WebKitWebContext> context_;
  std::string data_dir_;                        // empty when there is no data folder
  std::unique_ptr<launch::FolderOwner> owner_;  // held for the life of the process
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  // Pop-ups live as long as their widgets; each has a label of its own.
  std::map<std::string, std::unique_ptr<View>, std::less<>> popups_;
  unsigned next_popup_ = 1;
};

}  // namespace norva::gtk
