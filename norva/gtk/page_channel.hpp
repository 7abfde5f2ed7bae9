#pragma once
// The host end of the page bridge on WebKitGTK: page calls arrive as user messages from our
// web-process extension (webext/), answers go back as their replies. transport.js is the page end.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "norva/core/backend.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/transport_script.hpp"  // transport_script: the page end (transport.js)

namespace norva::gtk {

class PageChannel {
 public:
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
