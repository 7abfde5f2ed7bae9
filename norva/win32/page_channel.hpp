#pragma once
// The host end of the page bridge on WebView2: page calls arrive as web messages, answers are
// posted back into the document that sent them. transport.js is the page end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/backend.hpp"
#include "norva/core/bytes.hpp"
#include "norva/os/windows/com.hpp"
#include "norva/win32/main_thread.hpp"
#include "norva/win32/transport_script.hpp"  // transport_script: the page end (transport.js)
#include "norva/win32/webview2.hpp"

namespace norva::win32 {

class PageChannel {
 public:
  // REQUIRES: `host` outlives this.
  PageChannel(BackendHost& host, std::string label, std::shared_ptr<MainThread> main_thread);

  // Called once the web view exists, before its first navigation: answers are posted to it.
  void open(windows::Com<webview2::ICoreWebView2> view);
  // Called for each web message the web view receives: hands a page call to the host, whose
  // answer is posted back later; anything the transport could not have sent is dropped.
  void receive(webview2::ICoreWebView2WebMessageReceivedEventArgs& args);
  // Called when a top-level document starts loading: answers to earlier documents' calls are dropped.
  void new_document();
  // Called when the web view closes: answers still on their way are dropped.
  void close();

 private:
  // What an answer finishing on a pool thread needs on the main thread; it holds this weakly.
  struct Posting {
    windows::Com<webview2::ICoreWebView2> view;
    // Counts top-level documents: an answer is not posted into a document loaded after its call
    // arrived. Which document sent a call is its token's to say: messages and ContentLoading
    // come in no documented order.
    std::uint64_t document = 0;
  };

  BackendHost& host_;
  const std::string label_;
  const std::shared_ptr<MainThread> main_thread_;
  const std::shared_ptr<Posting> posting_ = std::make_shared<Posting>();
};

// The token the page end makes for its document (transport.js): 128 random bits, lower-case hex.
inline constexpr std::size_t document_token_length = 32;

// One page call as the transport sends it.
struct PageCall {
  std::uint64_t id;
  std::string token;  // the sending document's: its answer is taken only by that document
  std::string header;
  std::optional<Bytes> bytes;
};

// The call in a web message's text; nothing for anything the transport could not have sent.
std::optional<PageCall> parse_page_call(const std::string& text);

// The message that answers call `id` with (ok, JSON text); only the document holding `token` takes it.
std::string reply_text(std::uint64_t id, std::string_view token, bool ok, const std::string& json);

}  // namespace norva::win32
