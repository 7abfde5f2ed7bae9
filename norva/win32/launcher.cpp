// Opening targets on Windows: ShellExecuteExW with the target's default verb, or a named program
// with the target as its one, quoted argument. The target never passes through a command shell.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "norva/core/error.hpp"
#include "norva/shell/shell.hpp"

namespace norva::shell {
namespace {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// The system's text for an error code, as FormatMessage gives it, without the trailing line break.
std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? narrow(buffer, static_cast<int>(length)) : "Unknown error";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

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

class ShellExecuteLauncher final : public Launcher {
 public:
  void open(const std::string& target, const std::optional<std::string>& program) override {
    const std::wstring file = widen(program ? *program : target);
    const std::wstring parameters = program ? quoted(widen(target)) : std::wstring();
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
      const DWORD code = GetLastError();
      throw Error(system_message(code) + " (os error " + std::to_string(code) + ")");
    }
  }
};

}  // namespace

std::shared_ptr<Launcher> system_launcher() { return std::make_shared<ShellExecuteLauncher>(); }

}  // namespace norva::shell
