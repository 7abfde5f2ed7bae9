#include "norva/win32/page_channel.hpp"

#include <utility>

#include "norva/core/bridge.hpp"
#include "norva/core/hex.hpp"
#include "norva/core/json.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::win32 {
namespace {

// The transport writes lower case only.
constexpr hex::Case transport_case = hex::Case::lower;

bool is_token(const std::string& text) {
  if (text.size() != document_token_length) return false;
  for (const char c : text)
    if (hex::value(c, transport_case) < 0) return false;
  return true;
}

}  // namespace

PageChannel::PageChannel(BackendHost& host, std::string label, std::shared_ptr<MainThread> main_thread)
    : host_(host), label_(std::move(label)), main_thread_(std::move(main_thread)) {}

void PageChannel::open(windows::Com<webview2::ICoreWebView2> view) { posting_->view = std::move(view); }

void PageChannel::new_document() { ++posting_->document; }

void PageChannel::close() { posting_->view = {}; }

void PageChannel::receive(webview2::ICoreWebView2WebMessageReceivedEventArgs& args) {
  LPWSTR raw_source = nullptr;
  if (FAILED(args.get_Source(&raw_source))) return;
  const std::string source = windows::take_string(raw_source);  // where the runtime says it came from
  LPWSTR raw_text = nullptr;
  if (FAILED(args.TryGetWebMessageAsString(&raw_text))) {
    CoTaskMemFree(raw_text);
    return;  // not a string: nothing the bridge sends
  }
  auto call = parse_page_call(windows::take_string(raw_text));
  if (!call) return;
  const Caller caller{label_, label_, source};
  const std::weak_ptr<Posting> weak = posting_;
  const std::uint64_t asked_in = posting_->document, id = call->id;
  host_.receive(caller, call->header, std::move(call->bytes),
                [weak, asked_in, id, token = call->token, main = main_thread_](bool ok, std::string json) {
                  main->post([weak, asked_in, id, token, ok, json = std::move(json)] {
                    const auto live = weak.lock();
                    if (!live || !live->view || asked_in != live->document) return;  // the document that asked has gone
                    live->view->PostWebMessageAsString(windows::widen(reply_text(id, token, ok, json)).c_str());
                  });
                });
}

std::optional<PageCall> parse_page_call(const std::string& text) {
  // Nested values are dropped while parsing: a well-formed call has none.
  const Json envelope = Json::parse(
      bridge::replace_lone_surrogates(text), [](int depth, Json::parse_event_t, Json&) { return depth <= 1; },
      /*allow_exceptions=*/false);
  if (!envelope.is_object()) return std::nullopt;
  const auto id = envelope.find("id");
  const auto token = envelope.find("token");
  const auto header = envelope.find("header");
  const auto bytes = envelope.find("bytes");
  constexpr std::uint64_t max_id = (std::uint64_t{1} << 53) - 1;  // exact in a JS number
  if (id == envelope.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0 ||
      id->get<std::uint64_t>() > max_id || token == envelope.end() || !token->is_string() ||
      !is_token(token->get<std::string>()) || header == envelope.end() || !header->is_string())
    return std::nullopt;
  if (envelope.size() != (bytes == envelope.end() ? 3u : 4u)) return std::nullopt;
  PageCall call{id->get<std::uint64_t>(), token->get<std::string>(), header->get<std::string>(), std::nullopt};
  if (bytes != envelope.end()) {
    if (!bytes->is_string()) return std::nullopt;
    call.bytes = hex::decode(bytes->get<std::string>(), transport_case);
    if (!call.bytes) return std::nullopt;
  }
  return call;
}

std::string reply_text(std::uint64_t id, std::string_view token, bool ok, const std::string& json) {
  return Json::array({id, ok, json, token}).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace norva::win32
