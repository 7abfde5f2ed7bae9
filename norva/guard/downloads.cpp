#include "norva/guard/downloads.hpp"

namespace norva::guard {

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

DownloadVerdict AutomaticDownloads::admit(const std::string& site, std::optional<bool> remembered) {
  const auto it = input_since_saved_.find(site);
  const DownloadRequest request{site, it == input_since_saved_.end(), it != input_since_saved_.end() && it->second,
                                remembered};
  const DownloadVerdict verdict = decide(request);
  if (verdict == DownloadVerdict::save) input_since_saved_[site] = false;
  return verdict;
}

bool whole(const Body& body) { return body.announced == 0 || body.encoded || body.received == body.announced; }

}  // namespace norva::guard
