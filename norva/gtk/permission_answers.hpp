#pragma once
// The user's answers to the prompt bar's questions, kept for a site (permission_answers.cpp):
// shared by every window of the web context, in permissions.json in the data folder.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "norva/guard/answers.hpp"

namespace norva::gtk {

class PermissionAnswers {
 public:
  // Without a file (no data folder), for this run only.
  explicit PermissionAnswers(std::string file);

  [[nodiscard]] std::optional<bool> find(const std::string& origin, const std::string& permission) const {
    return answers_.find(origin, permission);
  }
  // Another copy of the app may have answered meanwhile: its answers are kept, ours win.
  void remember(const std::string& origin, const std::string& permission, bool allowed);
  [[nodiscard]] std::vector<std::string> origins(const std::string& permission, bool allowed) const {
    return answers_.origins(permission, allowed);
  }

 private:
  guard::Answers read() const;
  std::optional<std::string> read_text() const;
  void set_aside() const;
  void write() const;

  std::string file_;
  guard::Answers answers_;
  std::vector<std::tuple<std::string, std::string, bool>> mine_;  // this run's answers, in order
};

// Reads the answers kept in `data_dir`; called once, when the web context is created.
void load_permissions(WebKitWebContext* context, const std::string& data_dir);

// The answers of the web context of `view`; none before load_permissions.
PermissionAnswers* answers_of(WebKitWebView* view);

}  // namespace norva::gtk
