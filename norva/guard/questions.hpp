#pragma once
// How the prompt bar takes answers, and how often a page may ask.
#include <chrono>
#include <map>
#include <string>

namespace norva::guard {

using Clock = std::chrono::steady_clock;

// A question's buttons take no click or key until it has been in view this long, and again after
// it changes: a page cannot place its own button where "Allow" will appear and have the user's
// double click land on it.
inline constexpr auto answer_delay = std::chrono::milliseconds(500);

inline bool takes_answers(Clock::time_point shown, Clock::time_point now) { return now - shown >= answer_delay; }

// The user's "no" to one document: after `limit` dismissals or refusals of questions of one kind,
// the document's further questions of that kind are refused unseen for the rest of its life.
class Refusals {
 public:
  static constexpr int limit = 3;

  void refused(const std::string& kind) { ++counts_[kind]; }
  [[nodiscard]] bool spent(const std::string& kind) const {
    const auto it = counts_.find(kind);
    return it != counts_.end() && it->second >= limit;
  }
  void new_document() { counts_.clear(); }

 private:
  std::map<std::string, int> counts_;
};

// The message that nothing can open an address: at most once a minute for each site, whatever its
// pages do (reloading included), so that none can keep raising it over the window.
class NoticeLimit {
 public:
  static constexpr auto interval = std::chrono::minutes(1);

  // Whether the message may show now for `site`; if so, it counts as shown.
  bool allow(const std::string& site, Clock::time_point now);

 private:
  std::map<std::string, Clock::time_point> last_;
};

}  // namespace norva::guard
