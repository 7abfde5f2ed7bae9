#pragma once
// The host end of the page bridge on WebKitGTK: page messages in, answers out. Our web-process
// extension (webext/) is the other end.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "norva/core/backend.hpp"
#include "norva/gtk/gobject.hpp"

namespace norva::gtk {

class PageChannel {
 public:
  // The web-process extension installs this native function; the bridge takes it before any
  // page script runs and removes it from `window`.
  static constexpr std::string_view transport =
      "(function () { var p = window.__norva_post; delete window.__norva_post; return p; })()";

  explicit PageChannel(BackendHost& host) : host_(host) {}

  // Called for each message a web view receives. Hands a page call of the web view labelled
  // `label` to the host and returns true; false for any other message.
  bool receive(WebKitUserMessage* message, const std::string& label);

 private:
  // Page messages waiting for their answers, by number, so that each message's reference is
  // only ever taken and dropped on the main thread; answers from pool threads carry the number.
  struct Waiting {
    std::map<std::uint64_t, GObjectPtr<WebKitUserMessage>> messages;
    std::uint64_t next = 1;
  };

  BackendHost& host_;
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
};

}  // namespace norva::gtk
