#pragma once
// Downloads: which ones a page may start by itself, and when a finished one is whole.
//
// Automatic downloads are charged to a site (the origin of the document that started them; a
// pop-up's to its opener's, closed or not), and every window and pop-up of the app shares the
// site's one allowance. Only the user's own click or key in a page of the site renews it: a page
// reloading itself, or sites sending the window to each other, earn nothing. A frame of another
// origin is charged for itself: the site's clicks earn it nothing, and the site's answer is not its.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace norva::guard {

enum class DownloadVerdict { save, ask, refuse };

// What the back end knows when a page wants to save a file.
struct DownloadRequest {
  std::string site;                // the charged site's origin; empty when no page can be named
  bool first = false;              // no download of the site was saved yet in this run
  bool user_input = false;         // the user clicked or typed in a page of the site since its last saved one
  std::optional<bool> remembered;  // the user's earlier answer for the site, "automatic-downloads"
};

// Whom a download costs. The engine does not say which frame started it; in this order: the link
// the user clicked for it (that frame's, and the click is the user's own); the origin the engine
// sent as the request's Referer (a page can leave it out, never forge another's); a blob: address's
// own origin (only a document of that origin makes one); else the page's site, as possibly a
// frame's: an allowance of its own, never renewed, and no remembered answer.
struct DownloadCharge {
  std::string site;
  bool clicked = false;  // the user's own click on a link to it
  bool unnamed = false;  // nobody could be named: the page's site, or a frame in it
};
// `address`: the download's; `clicked_frame`: the origin of the frame whose link to it the user
// just clicked; `referer`: the request's Referer, empty when none; `page_site`: the view's site (a
// pop-up's opener's); `page_document`: the origin of the document the view shows.
DownloadCharge charge_download(std::string_view address, const std::optional<std::string>& clicked_frame,
                               std::string_view referer, const std::string& page_site,
                               const std::string& page_document);

// A remembered "allow" lets every download through and a remembered "block" every one the user
// did not just ask for; otherwise the first one and the one after the user's own input go, and
// the rest are asked about.
DownloadVerdict decide(const DownloadRequest& request);

// The allowances of every site, for one run of the app.
class AutomaticDownloads {
 public:
  void user_input(const std::string& site);
  // Decides and, when the file may be saved, spends the charged allowance. An unnamed charge uses
  // no remembered answer.
  DownloadVerdict admit(const DownloadCharge& charge, std::optional<bool> remembered);

 private:
  std::map<std::string, bool> input_since_saved_;  // by site; none until its first saved download
};

// What the engine told of a finished body.
struct Body {
  std::uint64_t announced = 0;  // Content-Length; 0 when the server did not say
  bool encoded = false;         // Content-Encoding other than identity: the length is the wire's
  std::uint64_t received = 0;   // the bytes the engine wrote, after decoding
};

// Whether a body the engine calls finished is the whole file. A close-delimited connection ends
// early as if the body were whole: only the announced length tells, and it is the file's length
// only when nothing was decoded. The engine reports no byte count of the wire.
bool whole(const Body& body);

}  // namespace norva::guard
