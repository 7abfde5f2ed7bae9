#include "norva/guard/external_addresses.hpp"

#include <algorithm>
#include <iterator>

namespace norva::guard {
namespace {

// The site's own links: a click on them opens at once, as in a browser.
constexpr std::string_view site_link_schemes[] = {"mailto", "tel"};

// GIO's file handlers and GVfs back ends (also when GVfs is not running to tell us), and what
// other desktops (KIO) and browsers know as local or remote places.
constexpr std::string_view place_schemes[] = {
    // GIO and GVfs
    "admin", "afc", "afp", "archive", "burn", "cdda", "computer", "dav", "dav+sd", "davs", "davs+sd", "dns-sd", "file",
    "ftp", "ftps", "gphoto2", "google-drive", "mtp", "network", "nfs", "obex", "onedrive", "recent", "resource", "sftp",
    "smb", "ssh", "trash", "wsdd", "x-nautilus-desktop",
    // KIO
    "baloosearch", "desktop", "filenamesearch", "fish", "gdrive", "kdeconnect", "recentdocuments", "recentlyused",
    "remote", "tar", "webdav", "webdavs", "zip"};

bool one_of(std::string_view scheme, const auto& list) { return std::ranges::find(list, scheme) != std::end(list); }

}  // namespace

bool names_files_or_places(std::string_view scheme) { return one_of(scheme, place_schemes); }

ExternalDecision decide_external(const ExternalRequest& r, const ProductSite& site) {
  if (!r.has_handler || r.served_place || names_files_or_places(r.scheme)) return {ExternalVerdict::no_handler};
  if (r.remembered == false) return {ExternalVerdict::refuse};
  const Requester& who = r.requester;
  const bool known_frame = !who.frame_origin.empty();
  // The site's own document, not a frame of another origin inside it.
  const bool site_document = known_frame && who.frame_origin == who.top_origin && site.contains(who.frame_origin);
  if (r.gesture && site_document && one_of(r.scheme, site_link_schemes)) return {ExternalVerdict::launch};
  // "Always allow" belongs to one origin: only a request known to come from it may use it.
  if (known_frame && r.remembered == true) return {ExternalVerdict::launch};
  if (r.spent) return {ExternalVerdict::refuse};
  return {ExternalVerdict::ask, known_frame};
}

}  // namespace norva::guard
