#include "norva/gtk/local_scheme.hpp"

#include <string>

#include "norva/core/local_scheme.hpp"
#include "norva/core/url.hpp"
#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

void on_local_request(WebKitURISchemeRequest* request, gpointer host) {
  const auto& context = static_cast<const BackendHost*>(host)->context();
  const char* path = webkit_uri_scheme_request_get_path(request);
  const LocalResponse response = serve_local(context.assets, context.config.app.security, path ? path : "/");
  if (response.status != 200) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  const auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);
  const auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

bool is_local_url(std::string_view url) {
  const auto parsed = Url::parse(url);
  return parsed && parsed->scheme == local_scheme;
}

void serve_local_scheme(WebKitWebContext* context, BackendHost& host) {
  webkit_web_context_register_uri_scheme(context, std::string(local_scheme).c_str(), on_local_request, &host, nullptr);
}

}  // namespace norva::gtk
