// The page shown when a load fails, in a real web view: it stands in for the failed address
// exactly while it is the page shown, whatever order the engine commits loads in.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "norva/gtk/page_recovery.hpp"

namespace norva::gtk {
namespace {

constexpr const char* unreachable = "http://127.0.0.1:47197/";  // nothing listens: refused at once
constexpr const char* page = "http://127.0.0.1:47197/page.html";

void run_for(guint ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      ms, [](gpointer l) { return g_main_loop_quit(static_cast<GMainLoop*>(l)), G_SOURCE_REMOVE; }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

struct Loads {
  int failures = 0;
  bool supersede = true;
};

// The user's next page is asked for as the failed load ends, before the error page commits (a
// reload, Back). The engine then shows one of the two, in either order: whichever stays, the
// window's state must match it when the network changes. The order varies from run to run,
// hence several rounds.
TEST(PageRecovery, AnErrorPageSupersededOrLateMatchesWhatShows) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  for (int round = 0; round < 8; ++round) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    const auto content = add_window_content(window, view);
    Loads loads;
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, Loads* l) {
                       if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) ++l->failures;
                       return FALSE;
                     }),
                     &loads);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, Loads* l) {
                       if (event == WEBKIT_LOAD_FINISHED && l->failures == 1 && std::exchange(l->supersede, false))
                         webkit_web_view_load_html(v, "<title>the user's page</title>", page);
                     }),
                     &loads);
    attach_page_recovery({window, content.column, content.overlay, view, "http://127.0.0.1:47197", ""});
    gtk_widget_show_all(GTK_WIDGET(window));

    webkit_web_view_load_uri(view, unreachable);
    for (int i = 0; i < 100 && (loads.supersede || webkit_web_view_is_loading(view)); ++i) run_for(50);
    run_for(200);
    ASSERT_EQ(loads.failures, 1);
    const std::string shown = webkit_web_view_get_uri(view);

    g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
    run_for(500);
    if (shown == page) {
      EXPECT_EQ(loads.failures, 1) << "round " << round << ": the user's page was left for the failed address";
      EXPECT_STREQ(webkit_web_view_get_uri(view), page) << "round " << round;
    } else {
      EXPECT_EQ(shown, unreachable);
      EXPECT_EQ(loads.failures, 2) << "round " << round << ": the error page shows, and nothing tries again";
    }
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

}  // namespace
}  // namespace norva::gtk
