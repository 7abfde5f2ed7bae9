// Automatic downloads: the engine's side of guard/downloads.hpp. Each download is charged, when
// the engine first reports it, to the frame that started it as far as anything tells (the link
// the user clicked, the request's Referer; a pop-up's own document to its opener's site), so that
// closing a pop-up or leaving the page changes nothing. A download waiting
// for the user's answer is stopped at once: it must not hold one of the site's few connections
// meanwhile. Allowed, it starts again under the name it was first given.
#include "norva/gtk/automatic_downloads.hpp"

#include <memory>
#include <string>
#include <utility>

#include "norva/gtk/committed_document.hpp"
#include "norva/gtk/external_addresses.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/window_parts.hpp"
#include "norva/guard/downloads.hpp"
#include "norva/guard/requester.hpp"
#include "norva/guard/site.hpp"

namespace norva::gtk {
namespace {

constexpr const char* view_key = "norva-download-charge";      // on a web view: whom its downloads cost
constexpr const char* download_key = "norva-download-charge";  // on a download: whom it costs
constexpr const char* permission = "automatic-downloads";

guard::AutomaticDownloads& allowances() {
  static guard::AutomaticDownloads all;  // one for the whole app: every window and pop-up shares it
  return all;
}

class WeakView {
 public:
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
  ~WeakView() { g_weak_ref_clear(&ref_); }
  GObjectPtr<WebKitWebView> get() {
    return GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&ref_)));
  }

 private:
  GWeakRef ref_;
};

// What a web view's downloads are charged to.
struct ViewCharge {
  WebKitWebView* view;             // owns this
  std::string opener_site;         // a pop-up's: its opener's site when it opened; empty for a window
  std::unique_ptr<WeakView> home;  // the shell window the pop-up came from, to ask there

  const std::string& document() const { return committed_document(view).origin; }
  const std::string& site() const { return opener_site.empty() ? document() : opener_site; }
};

struct DownloadCharge {
  guard::DownloadCharge charge;
  std::unique_ptr<WeakView> view;  // where it started
  std::unique_ptr<WeakView> home;  // its pop-up's shell window, when it started in one
  bool admitted = false;           // started again by us after the user allowed it
  std::string name;                // the name the first attempt was given
};

ViewCharge* charge_of(WebKitWebView* view) {
  return view ? static_cast<ViewCharge*>(g_object_get_data(G_OBJECT(view), view_key)) : nullptr;
}

DownloadCharge* charge_of(WebKitDownload* download) {
  return static_cast<DownloadCharge*>(g_object_get_data(G_OBJECT(download), download_key));
}

// The question is asked where the download started, else in the window its pop-up came from,
// naming the charged origin; its answer is kept for that origin.
GObjectPtr<WebKitWebView> asker(DownloadCharge& charge) {
  for (WeakView* weak : {charge.view.get(), charge.home.get()}) {
    if (!weak) continue;
    if (auto view = weak->get()) return view;
  }
  return {};
}

void start_again(WebKitWebView* view, const std::string& uri, const std::string& name) {
  WebKitDownload* again = webkit_web_view_download_uri(view, uri.c_str());
  DownloadCharge* charge = charge_of(again);
  if (!charge) {
    charge_download(again);
    charge = charge_of(again);
  }
  charge->admitted = true;
  charge->name = name;
  g_object_unref(again);
}

void ask(DownloadCharge& charge, WebKitDownload* download, const std::string& name) {
  const auto view = asker(charge);
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (!view || !request) return;  // nobody to ask: refused
  Question q;
  q.origin = charge.charge.site;
  q.host = guard::shown_origin(charge.charge.site);
  q.wants = charge.charge.unnamed ? N_("%s, or a frame in it, wants to download multiple files")
                                  : N_("%s wants to download multiple files");
  q.icon = "folder-download-symbolic";
  if (!charge.charge.unnamed) q.remember_as = {permission};
  q.kind = std::string(permission) + " " + charge.charge.site;  // one origin's question never answers another's
  q.joins = true;
  ask_user(view.get(), std::move(q),
           [weak = std::make_shared<WeakView>(view.get()), uri = std::string(webkit_uri_request_get_uri(request)),
            name](bool allow) {
             const auto still = weak->get();
             if (allow && still) start_again(still.get(), uri, name);
           });
}

}  // namespace

void attach_automatic_downloads(const WindowParts& parts, WebKitWebView* opener) {
  auto charge = std::make_unique<ViewCharge>();
  charge->view = parts.view;
  (void)committed_document(parts.view);  // recorded from the view's first document on
  if (const ViewCharge* from = charge_of(opener)) {
    charge->opener_site = from->site();
    charge->home = std::make_unique<WeakView>(from->home ? from->home->get().get() : opener);
  }
  ViewCharge& kept = keep_with(parts.view, view_key, std::move(charge));
  // The user's own clicks and keys renew the site's allowance.
  watch_user_input(
      parts.view, [](gpointer c) { allowances().user_input(static_cast<ViewCharge*>(c)->site()); }, &kept);
}

void charge_download(WebKitDownload* download) {
  if (charge_of(download)) return;  // ours, started again: already charged
  auto charge = std::make_unique<DownloadCharge>();
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (const ViewCharge* from = charge_of(view)) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    charge->charge = guard::charge_download(uri ? uri : "", uri ? clicked_frame(view, uri) : std::nullopt,
                                            referer ? referer : "", from->site(), from->document());
    charge->view = std::make_unique<WeakView>(view);
    if (from->home) charge->home = std::make_unique<WeakView>(from->home->get().get());
  }
  keep_with(download, download_key, std::move(charge));
}

bool admit_download(WebKitDownload* download, std::string& name) {
  DownloadCharge* charge = charge_of(download);
  if (!charge) return false;  // never reported as started: nobody to charge
  if (charge->admitted) {
    if (!charge->name.empty()) name = charge->name;
    return true;
  }
  const auto view = charge->view ? charge->view->get() : GObjectPtr<WebKitWebView>();
  const auto home = charge->home ? charge->home->get() : GObjectPtr<WebKitWebView>();
  WebKitWebView* any = view ? view.get() : home.get();
  if (!any) return false;  // its pop-up and the window behind it are gone: no answer to read, nobody to ask
  switch (allowances().admit(charge->charge, remembered_answer(any, charge->charge.site, permission))) {
    case guard::DownloadVerdict::save: return true;
    case guard::DownloadVerdict::ask: ask(*charge, download, name); return false;
    case guard::DownloadVerdict::refuse: return false;
  }
  return false;
}

}  // namespace norva::gtk
