#pragma once
// The shell's local pages on WebView2: served at http://norva.localhost/..., answered from the
// packaged pages by a web-resource filter, so no request for that host reaches the network.
#include <string_view>

#include "norva/core/backend.hpp"
#include "norva/win32/webview2.hpp"
#include "norva/os/windows/com.hpp"

namespace norva::win32 {

// The filter the web view answers; every address that is_local_url accepts matches it.
inline constexpr const wchar_t* local_filter = L"http://norva.localhost/*";

// Whether a document at `url` (as the runtime reports it: canonical) was served by our filter.
// Only the bare host counts: with a port, credentials or another scheme the address does not
// match the filter and would be fetched from the network.
bool is_local_url(std::string_view url);

// An error answer with no body, for a filtered request whose own answer cannot be made. Throws
// Error when the runtime cannot make it.
windows::Com<webview2::ICoreWebView2WebResourceResponse> failure_response(
    webview2::ICoreWebView2Environment& environment);

// Answers one request the filter caught (a request the runtime does not get an answer for goes
// to the network, where any local server could answer for the packaged pages): from the
// packaged pages; else, saying why on standard error, with a new failure_response; else, when
// the runtime cannot make even that, with `made_in_advance`, a failure_response made before
// the filter was added. Returns false only when the runtime took none of them.
[[nodiscard]] bool answer_local_request(const BackendHost& host, webview2::ICoreWebView2Environment& environment,
                                        webview2::ICoreWebView2WebResourceResponse& made_in_advance,
                                        webview2::ICoreWebView2WebResourceRequestedEventArgs& args) noexcept;

}  // namespace norva::win32
