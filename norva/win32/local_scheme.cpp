#include "norva/win32/local_scheme.hpp"

#include <shlwapi.h>

#include <string>

#include "norva/core/error.hpp"
#include "norva/core/local_scheme.hpp"
#include "norva/windows/com.hpp"

namespace norva::win32 {
namespace {

constexpr std::string_view local_origin = "http://norva.localhost";

}  // namespace

bool is_local_url(std::string_view url) {
  return url.size() > local_origin.size() && url.starts_with(local_origin) && url[local_origin.size()] == '/';
}

void answer_local_request(const BackendHost& host, webview2::ICoreWebView2Environment& environment,
                          webview2::ICoreWebView2WebResourceRequestedEventArgs& args) {
  windows::Com<webview2::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put())) || !request) return;
  LPWSTR raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri))) return;
  const std::string uri = windows::take_string(raw_uri);
  if (!is_local_url(uri)) return;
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
  const auto stream = windows::Com<IStream>::adopt(
      SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
  if (!stream) throw Error("cannot hold a local page's " + std::to_string(response.body.size()) + " bytes");
  windows::Com<webview2::ICoreWebView2WebResourceResponse> answer;
  const HRESULT made = environment.CreateWebResourceResponse(
      stream.get(), response.status, response.status == 200 ? L"OK" : L"Not Found",
      windows::widen(headers).c_str(), answer.put());
  if (FAILED(made)) throw Error("cannot answer a local page: " + windows::hresult_message(made));
  args.put_Response(answer.get());
}

}  // namespace norva::win32
