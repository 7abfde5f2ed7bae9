// Opening targets on Windows: ShellExecuteExW with the target's default verb, or a named program
// with the target as its one, quoted argument. The target never passes through a command shell.
#include "norva/win32/launcher.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/hex.hpp"
#include "norva/core/url.hpp"
#include "norva/shell/shell.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::win32 {
namespace {

// One command-line argument, quoted so that the program's argument parser reads it back whole.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Batch files run through cmd.exe, whose quoting rules no argument can be made safe against.
bool runs_through_cmd(const std::wstring& program) {
  wchar_t found[MAX_PATH];
  const DWORD n = SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;  // not on the search path: the shell's App Paths decide
  std::wstring path(found, n);
  for (auto& c : path) c = static_cast<wchar_t>(towlower(c));
  return path.ends_with(L".bat") || path.ends_with(L".cmd");
}

class ShellExecuteLauncher final : public shell::Launcher {
 public:
  // Called on pool threads: the shell's handlers need COM there.
  void open(const std::string& target, const std::optional<std::string>& program) override {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct Uninitialize {
      bool active;
      ~Uninitialize() {
        if (active) CoUninitialize();
      }
    } uninitialize{SUCCEEDED(com)};
    const std::wstring file = program ? windows::widen(*program) : shell_target(target);
    if (program && runs_through_cmd(file)) throw Error("the program " + *program + " is a batch file");
    const std::wstring parameters = program ? quoted(windows::widen(target)) : std::wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = 0;  // the shell's own error dialogs stay
    info.hwnd = nullptr;
    info.lpVerb = nullptr;  // the target's default verb
    info.lpFile = file.c_str();
    info.lpParameters = program ? parameters.c_str() : nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
      const DWORD code = launch_error(GetLastError(), reinterpret_cast<INT_PTR>(info.hInstApp));
      throw Error(windows::os_error(code));
    }
  }
};

// Schemes whose addresses a WHATWG parser reads with their own rules (a backslash is a slash).
// File addresses have no host to check, only their slashes.
bool special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The address as a WHATWG parser reads it: surrounding spaces and controls trimmed, tabs and line
// breaks dropped, and for special schemes the slashes written as the parser takes them.
std::string_view trimmed(std::string_view target) {
  const auto outside = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!target.empty() && outside(target.front())) target.remove_prefix(1);
  while (!target.empty() && outside(target.back())) target.remove_suffix(1);
  return target;
}

// An address has a scheme of two or more letters; a one-letter one is a drive: "C:\\...".
bool is_address(std::string_view target) {
  const auto scheme = scheme_of(trimmed(target));
  return scheme && scheme->size() >= 2;
}

std::string as_read(std::string_view target) {
  target = trimmed(target);
  std::string text;
  for (const char c : target)
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  std::string name(scheme_of(text).value_or(""));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!special(name)) return text;

  std::string_view rest = std::string_view(text).substr(name.size() + 1);
  std::string out = name + ":";
  if (name != "file") {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const auto authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    // The core's reader checks the host and port, as the browser's parser will.
    if (!Url::parse(out + "//" + std::string(authority) + "/"))
      throw Error("the address " + text + " has no host that can be opened");
    out += "//" + std::string(authority);
    rest.remove_prefix(authority_end);
  }
  const auto path_end = std::min(rest.find_first_of("?#"), rest.size());
  for (const char c : rest.substr(0, path_end)) out += c == '\\' ? '/' : c;
  out += rest.substr(path_end);
  return out;
}

}  // namespace

std::wstring shell_target(std::string_view target) {
  if (!is_address(target)) return windows::widen(target);
  const std::string address = as_read(target);
  std::string out;
  out.reserve(address.size());
  for (const char ch : address) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unsafe = c <= 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '^' ||
                        c == '`' || c == '{' || c == '|' || c == '}';
    if (unsafe) {
      out += '%';
      hex::append(out, c, hex::Case::upper);
    } else {
      out += ch;
    }
  }
  return windows::widen(out);
}

DWORD launch_error(DWORD last_error, INT_PTR instance) {
  if (last_error != 0) return last_error;
  switch (instance) {
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;  // a failure with no code of its own: still a failure
  }
}

}  // namespace norva::win32

namespace norva::shell {
std::shared_ptr<Launcher> system_launcher() { return std::make_shared<win32::ShellExecuteLauncher>(); }
}  // namespace norva::shell
