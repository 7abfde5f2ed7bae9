// Opening targets on Windows: ShellExecuteExW with the target's default verb, or a named program
// with the target as its one, quoted argument. The target never passes through a command shell.
#include "norva/win32/launcher.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <cwctype>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/url.hpp"
#include "norva/shell/shell.hpp"
#include "norva/windows/text.hpp"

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
      throw Error(windows::system_message(code) + " (os error " + std::to_string(code) + ")");
    }
  }
};

}  // namespace

std::wstring shell_target(std::string_view target) {
  // A one-letter scheme is a drive: "C:\\...".
  if (const auto scheme = scheme_of(target); !scheme || scheme->size() < 2) return windows::widen(target);
  std::string out;
  out.reserve(target.size());
  constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unsafe = c <= 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '^' ||
                        c == '`' || c == '{' || c == '|' || c == '}';
    if (unsafe) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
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
