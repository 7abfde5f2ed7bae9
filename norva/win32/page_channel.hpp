#pragma once
// The page bridge's channel on WebView2: web messages out of the page, answers posted back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/bytes.hpp"

namespace norva::win32 {

// The page end of the message channel, evaluated by the bridge before any page script runs:
// a call goes out as {"id", "header", "bytes" (hex)}, its answer comes back as [id, ok, text].
// Everything it uses is captured first; a page that meddles with the prototypes it could still
// reach (MessageEvent's data, a typed array's length) can only spoil its own calls.
inline constexpr std::string_view transport_script = R"JS((function () {
  'use strict';
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return undefined;
  var post = webview.postMessage.bind(webview), listen = webview.addEventListener.bind(webview);
  var stringify = JSON.stringify, parse = JSON.parse, digits = '0123456789abcdef';
  var waiting = Object.create(null), next = 1;
  listen('message', function (event) {
    var reply;
    try { reply = parse(event.data); } catch (e) { return; }
    if (!reply || typeof reply !== 'object') return;
    var done = waiting[reply[0]];
    if (!done) return;
    delete waiting[reply[0]];
    done(reply[1] === true, reply[2]);
  });
  return function (header, bytes, done) {
    var id = next++;
    waiting[id] = done;
    var text = '{"id":' + id + ',"header":' + stringify(header);
    if (bytes) {
      var hex = '';
      for (var i = 0; i < bytes.length; i++) hex += digits[bytes[i] >> 4] + digits[bytes[i] & 15];
      text += ',"bytes":"' + hex + '"';
    }
    post(text + '}');
  };
})())JS";

// One page call as the transport sends it.
struct PageCall {
  std::uint64_t id;
  std::string header;
  std::optional<Bytes> bytes;
};

// The call in a web message's text; nothing for anything the transport could not have sent.
std::optional<PageCall> parse_page_call(const std::string& text);

// The message that answers call `id` with (ok, JSON text).
std::string reply_text(std::uint64_t id, bool ok, const std::string& json);

}  // namespace norva::win32
