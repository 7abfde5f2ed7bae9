#pragma once
// The shell's local pages on WebView2: served at http://norva.localhost/..., answered from the
// packaged pages by a web-resource filter, so no request for that host reaches the network.
#include <string_view>

#include "norva/core/backend.hpp"
#include "norva/win32/webview2.hpp"

namespace norva::win32 {

// The filter the web view answers; every address that is_local_url accepts matches it.
inline constexpr const wchar_t* local_filter = L"http://norva.localhost/*";

// Whether a document at `url` (as the runtime reports it: canonical) was served by our filter.
// Only the bare host counts: with a port, credentials or another scheme the address does not
// match the filter and would be fetched from the network.
bool is_local_url(std::string_view url);

// Answers one filtered request from the packaged pages. Requests for other addresses are left
// alone. Throws Error when the runtime cannot make a response.
void answer_local_request(const BackendHost& host, webview2::ICoreWebView2Environment& environment,
                          webview2::ICoreWebView2WebResourceRequestedEventArgs& args);

}  // namespace norva::win32
