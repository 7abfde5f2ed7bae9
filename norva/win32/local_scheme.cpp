#include "norva/win32/local_scheme.hpp"

#include <shlwapi.h>

#include <cstdio>
#include <exception>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/local_scheme.hpp"

namespace norva::win32 {
namespace {

using webview2::ICoreWebView2WebResourceResponse;
using windows::Com;

constexpr std::string_view local_origin = "http://norva.localhost";

// The runtime's response with `status`; `stream` empty for no body.
Com<ICoreWebView2WebResourceResponse> make_response(webview2::ICoreWebView2Environment& environment,
                                                    const Com<IStream>& stream, int status, const wchar_t* reason,
                                                    const std::string& headers) {
  Com<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment.CreateWebResourceResponse(stream.get(), status, reason,
                                                             windows::widen(headers).c_str(), response.put());
  if (FAILED(made)) throw Error("cannot answer a local page: " + windows::hresult_message(made));
  if (!response) throw Error("cannot answer a local page: the runtime made no response");
  return response;
}

// The packaged page a filtered request asks for. Throws Error.
Com<ICoreWebView2WebResourceResponse> packaged_response(const BackendHost& host,
                                                        webview2::ICoreWebView2Environment& environment,
                                                        webview2::ICoreWebView2WebResourceRequestedEventArgs& args) {
  Com<webview2::ICoreWebView2WebResourceRequest> request;
  if (const HRESULT got = args.get_Request(request.put()); FAILED(got))
    throw Error("cannot read a local page's request: " + windows::hresult_message(got));
  if (!request) throw Error("cannot read a local page's request: the runtime gave none");
  LPWSTR raw_uri = nullptr;
  if (const HRESULT got = request->get_Uri(&raw_uri); FAILED(got)) {
    CoTaskMemFree(raw_uri);
    throw Error("cannot read a local page's address: " + windows::hresult_message(got));
  }
  const std::string uri = windows::take_string(raw_uri);
  if (!is_local_url(uri)) throw Error("the local filter caught an address it does not serve: " + uri);
  std::string path = uri.substr(local_origin.size());
  path = path.substr(0, path.find_first_of("?#"));

  const auto& context = host.context();
  const LocalResponse response = serve_local(context.assets, context.config.app.security, path);
  std::string headers;
  if (response.status == 200) headers = "Content-Type: " + response.mime_type;
  for (const auto& [name, value] : response.headers) {
    if (!headers.empty()) headers += "\r\n";
    headers += name + ": " + value;
  }
  const auto stream = Com<IStream>::adopt(
      SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
  if (!stream) throw Error("cannot hold a local page's " + std::to_string(response.body.size()) + " bytes");
  return make_response(environment, stream, response.status, response.status == 200 ? L"OK" : L"Not Found", headers);
}

}  // namespace

bool is_local_url(std::string_view url) {
  return url.size() > local_origin.size() && url.starts_with(local_origin) && url[local_origin.size()] == '/';
}

Com<ICoreWebView2WebResourceResponse> failure_response(webview2::ICoreWebView2Environment& environment) {
  return make_response(environment, {}, 500, L"Internal Server Error", "");
}

bool answer_local_request(const BackendHost& host, webview2::ICoreWebView2Environment& environment,
                          ICoreWebView2WebResourceResponse& made_in_advance,
                          webview2::ICoreWebView2WebResourceRequestedEventArgs& args) noexcept {
  Com<ICoreWebView2WebResourceResponse> answer;
  try {
    answer = packaged_response(host, environment, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "norva: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "norva: a local page's answer failed\n");
  }
  if (!answer) {
    try {
      answer = failure_response(environment);
    } catch (...) {
      // made_in_advance follows
    }
  }
  if (answer && SUCCEEDED(args.put_Response(answer.get()))) return true;
  return SUCCEEDED(args.put_Response(&made_in_advance));
}

}  // namespace norva::win32
