#pragma once
// UTF-8, as the shell keeps text, to and from the UTF-16 that Windows takes.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace norva::windows {

inline std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The text Windows keeps for an error code, in `module`'s message table first when one is given
// (WinHTTP keeps its own), without the trailing line break; empty when there is none.
inline std::string message_text(DWORD code, HMODULE module = nullptr) {
  wchar_t* buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  const DWORD length = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? narrow(std::wstring_view(buffer, length)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The system's text for an error code; `subject` stands where the text names its file ("%1").
inline std::string system_message(DWORD code, std::string_view subject = "the file") {
  std::string text = message_text(code);
  if (text.empty()) return "Unknown error";
  for (auto at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + subject.size()))
    text.replace(at, 2, subject);
  return text;
}

// An error as the shell reports it: the system's text, then the code, "(os error 2)".
inline std::string os_error(DWORD code, std::string_view subject = "the file") {
  return system_message(code, subject) + " (os error " + std::to_string(code) + ")";
}

// A 32-bit status as Windows shows it: "0x80070002".
inline std::string hex_code(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The system's text for a COM result, with the result in hex.
inline std::string hresult_message(HRESULT result) {
  return system_message(static_cast<DWORD>(result)) + " (" + hex_code(static_cast<DWORD>(result)) + ")";
}

}  // namespace norva::windows
