#include "norva/guard/downloads.hpp"

#include "norva/guard/site.hpp"

namespace norva::guard {
namespace {

// The unnamed charges' allowances, apart from any site's (no origin has this form).
std::string allowance_of(const DownloadCharge& charge) {
  return charge.unnamed && !charge.site.empty() ? "frame in " + charge.site : charge.site;
}

}  // namespace

DownloadCharge charge_download(std::string_view address, const std::optional<std::string>& clicked_frame,
                               std::string_view referer, const std::string& page_site,
                               const std::string& page_document) {
  if (clicked_frame && !clicked_frame->empty()) return {*clicked_frame, true, false};
  constexpr std::string_view blob = "blob:";
  std::string from = origin_of(referer);
  if (from.empty() && address.starts_with(blob)) from = origin_of(address.substr(blob.size()));
  if (from.empty()) return {page_site, false, true};
  // The view's own document: its site, which for a pop-up is its opener's.
  return {from == page_document ? page_site : from, false, false};
}

DownloadVerdict decide(const DownloadRequest& request) {
  if (request.site.empty()) return DownloadVerdict::refuse;  // nobody to charge, nobody to ask
  if (request.remembered == true) return DownloadVerdict::save;
  if (request.user_input) return DownloadVerdict::save;  // the user's own act, not an automatic one
  if (request.remembered == false) return DownloadVerdict::refuse;
  return request.first ? DownloadVerdict::save : DownloadVerdict::ask;
}

void AutomaticDownloads::user_input(const std::string& site) {
  if (!site.empty()) input_since_saved_[site] = true;
}

DownloadVerdict AutomaticDownloads::admit(const DownloadCharge& charge, std::optional<bool> remembered) {
  const std::string key = allowance_of(charge);
  const auto it = input_since_saved_.find(key);
  const bool input = charge.clicked || (it != input_since_saved_.end() && it->second);
  const DownloadRequest request{charge.site, it == input_since_saved_.end(), input,
                                charge.unnamed ? std::nullopt : remembered};
  const DownloadVerdict verdict = decide(request);
  if (verdict == DownloadVerdict::save) input_since_saved_[key] = false;
  return verdict;
}

bool whole(const Body& body) { return body.announced == 0 || body.encoded || body.received == body.announced; }

}  // namespace norva::guard
