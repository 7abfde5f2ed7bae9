/*
 * Fetches one HTTPS address through WinHTTP and streams the body into a handle that the caller
 * opened and still owns. Session, connection and request are created in that order, each from the
 * one before, and the redirect limits are set before the request goes out. The scheme is checked
 * on the address given and again on the one the redirects led to; the size is checked on the
 * announced length and again on the bytes received. A failure comes back as text, and bytes
 * already written stay in the file for the caller to discard.
 */
#include "packaging/windows/download.hpp"

#include <winhttp.h>

#include <array>
#include <cwchar>
#include <memory>
#include <vector>

#include "norva/os/windows/text.hpp"

namespace pictavo::setup {
namespace {

constexpr DWORD max_redirects = 10;

// HINTERNET is a void pointer, so a unique_ptr to void can own it. Locals are destroyed in reverse
// order, which closes the request before its connection and the connection before the session.
struct CloseInternet {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

// A listed code gives its plain sentence and drops the step: a timeout reads "the server did not
// answer in time (WinHTTP error 12002)". Other codes give the step, then the system's text if
// there is one, then the number.
std::string winhttp_failure(const char* step, DWORD code) {
  const char* plain = nullptr;
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      plain = "the server's name could not be resolved (is this computer offline?)";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT: plain = "no connection to the server could be made"; break;
    case ERROR_WINHTTP_TIMEOUT: plain = "the server did not answer in time"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: plain = "the server's certificate was not accepted"; break;
    case ERROR_WINHTTP_REDIRECT_FAILED: plain = "the server redirected to an address that is not HTTPS"; break;
    default: break;
  }
  std::string text = plain ? plain : std::string(step) + " failed";
  // WinHTTP's own texts live in its module, not in the system's table.
  const std::string system = norva::windows::message_text(code, GetModuleHandleW(L"winhttp.dll"));
  if (!plain && !system.empty()) text += ": " + system;
  return text + " (WinHTTP error " + std::to_string(code) + ")";
}

// Must come straight after the failing call. In a return statement it reads the code before the
// handles' destructors run and can overwrite it.
std::string last_failure(const char* step) { return winhttp_failure(step, GetLastError()); }

bool set_number(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

Internet open_session() {
  constexpr const wchar_t* agent = L"Pictavo-Setup/1.0";
  // The system's and the user's proxy settings; older systems than 8.1 know only the static one.
  Internet session(
      WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session)
    session.reset(
        WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  return session;
}

}  // namespace

std::optional<std::string> download(const std::wstring& url, HANDLE file, std::uint64_t limit) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into `url` and the part's real length,
  // so nothing is copied here.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(
      -1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return last_failure("reading the address");
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return "the address is not HTTPS";
  // The parts end by length, not by a terminator, hence the explicit counts. The query is split
  // off as extra info and has to be joined on again: "/p/" and "?a=1" become "/p/?a=1".
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  const Internet session = open_session();
  if (!session) return last_failure("starting WinHTTP");
  // Milliseconds for resolving, connecting, sending and receiving. The last one bounds a single
  // wait for data, so a slow but steady download may take longer than a minute.
  WinHttpSetTimeouts(session.get(), 15000, 15000, 30000, 60000);
  // TLS 1.2 or newer; systems that know no TLS 1.3 refuse that flag.
  if (!set_number(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS,
                  WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3))
    set_number(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
  const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_failure("connecting");
  // The secure flag is what turns TLS on; the port number alone would not.
  const Internet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return last_failure("opening the request");
  if (!set_number(request.get(), WINHTTP_OPTION_REDIRECT_POLICY,
                  WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP) ||
      !set_number(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, max_redirects))
    return last_failure("setting the redirect policy");
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return last_failure("sending the request");
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return last_failure("receiving the answer");

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return last_failure("reading the answer's status");
  // Checked before the first write, so an error page's body never lands in the file.
  if (status != 200) return "the server answered with HTTP status " + std::to_string(status);
  // Where the redirects ended: the policy above already refuses a step down to HTTP.
  std::array<wchar_t, 4096> final_url{};
  // One character is held back so that the zero-filled array stays terminated; an address that
  // does not fit makes the query fail.
  DWORD url_bytes = sizeof final_url - sizeof(wchar_t);
  if (!WinHttpQueryOption(request.get(), WINHTTP_OPTION_URL, final_url.data(), &url_bytes))
    return last_failure("reading the final address");
  if (_wcsnicmp(final_url.data(), L"https://", 8) != 0) return "the download did not end at an HTTPS address";
  const std::string too_large = "the file is larger than " + std::to_string(limit >> 20) + " MiB";
  wchar_t length[32] = {};
  DWORD length_bytes = sizeof length - sizeof(wchar_t);
  // The header is optional, so its absence is no error. It is read as text because the numeric
  // form of the query is 32 bits wide. This check merely saves a pointless transfer; the count in
  // the loop enforces the limit.
  if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length,
                          &length_bytes, WINHTTP_NO_HEADER_INDEX) &&
      std::wcstoull(length, nullptr, 10) > limit)
    return too_large;

  std::vector<char> buffer(64 * 1024);
  std::uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
      return last_failure("receiving the file");
    // A successful read of zero bytes marks the end of the body.
    if (got == 0) break;
    total += got;
    // Tested before the write, so the file never holds more than `limit` bytes; exactly `limit` is
    // accepted.
    if (total > limit) return too_large;
    DWORD written = 0;
    if (!WriteFile(file, buffer.data(), got, &written, nullptr) || written != got)
      return "the file could not be saved: " + norva::windows::system_message(GetLastError());
  }
  if (total == 0) return "the server sent an empty file";
  return std::nullopt;
}

}  // namespace pictavo::setup
