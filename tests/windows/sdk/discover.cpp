// Which runtime copy a process finds, told by Microsoft's WebView2Loader.dll or by the host's own
// discovery (norva/win32/runtime.cpp), in the same kind of process: one JSON line on stdout.
//   discover.exe loader LOADER_DLL   the loader's GetAvailableCoreWebView2BrowserVersionString and
//                                    CreateCoreWebView2EnvironmentWithOptions; the runtime DLL
//                                    that the process then holds
//   discover.exe ours                find_runtime: the DLL the host would load, or why none
//   discover.exe linked ARGS...      ARGS in a process started with the linked token of this one's
//                                    (under Wine: TokenElevation says not elevated, its integrity
//                                    level stays High, where the two tell elevation apart)
// Both set the process's AppUserModelID first (argument 3, if given), as the app does, and say
// how their process's token is elevated.
#include <windows.h>
#include <psapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "norva/os/windows/com.hpp"
#include "norva/os/windows/text.hpp"
#include "norva/win32/runtime.hpp"
#include "tests/windows/sdk/webview2_sdk.hpp"

namespace {

using Json = nlohmann::json;
using norva::windows::narrow;

// The runtime's DLL this process has loaded, if any.
Json loaded_runtime() {
  HMODULE modules[1024];
  DWORD size = 0;
  if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &size)) return nullptr;
  for (DWORD i = 0; i < size / sizeof(HMODULE); ++i) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(modules[i], path, MAX_PATH);
    std::wstring lower(path);
    for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
    if (lower.ends_with(L"\\embeddedbrowserwebview.dll")) return narrow(path);
  }
  return nullptr;
}

// The process token's integrity level (SECURITY_MANDATORY_*_RID) and TokenElevation.
Json token_state() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::string buffer(size + sizeof(TOKEN_MANDATORY_LABEL), '\0');
  Json state{{"integrity", nullptr}, {"elevated", nullptr}};
  if (GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    state["integrity"] = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
  }
  TOKEN_ELEVATION elevation{};
  if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
    state["elevated"] = elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return state;
}

// Runs this program again with argv[2...] under the linked token of this process's; its exit code.
int linked(int argc, wchar_t** argv) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 3;
  TOKEN_LINKED_TOKEN linked_token{};
  DWORD size = 0;
  const bool got = GetTokenInformation(token, TokenLinkedToken, &linked_token, sizeof linked_token, &size);
  CloseHandle(token);
  if (!got || !linked_token.LinkedToken) {
    std::cerr << "no linked token (" << GetLastError() << ")\n";
    return 3;
  }
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  for (int i = 2; i < argc; ++i) line += L" \"" + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  const bool started = CreateProcessAsUserW(linked_token.LinkedToken, nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &child);
  CloseHandle(linked_token.LinkedToken);
  if (!started) {
    std::cerr << "cannot start a process with the linked token (" << GetLastError() << ")\n";
    return 3;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 3;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return static_cast<int>(code);
}

int loader(const wchar_t* dll) {
  Json out{{"who", "loader"}, {"token", token_state()}};
  const HMODULE module = LoadLibraryW(dll);
  if (!module) {
    std::cerr << "cannot load " << narrow(dll) << '\n';
    return 2;
  }
  const auto version_of = reinterpret_cast<decltype(&GetAvailableCoreWebView2BrowserVersionString)>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  const auto create = reinterpret_cast<decltype(&CreateCoreWebView2EnvironmentWithOptions)>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!version_of || !create) return 2;
  LPWSTR version = nullptr;
  const HRESULT found = version_of(nullptr, &version);
  out["version_hresult"] = static_cast<std::uint32_t>(found);
  out["version"] = version ? Json(narrow(version)) : Json(nullptr);
  CoTaskMemFree(version);
  bool done = false;
  HRESULT answered = E_PENDING;
  const auto handler = norva::windows::callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Environment*) {
        answered = result;
        done = true;
        return S_OK;
      });
  const HRESULT started = create(nullptr, nullptr, nullptr, handler.get());
  out["create_hresult"] = static_cast<std::uint32_t>(started);
  if (SUCCEEDED(started)) {
    try {
      norva::win32::pump_until(done, std::chrono::milliseconds(20'000));
    } catch (const std::exception&) {
    }
  }
  out["answer_hresult"] = static_cast<std::uint32_t>(answered);
  out["module"] = loaded_runtime();
  std::cout << out.dump() << std::endl;
  return 0;
}

int ours() {
  Json out{{"who", "ours"}, {"token", token_state()}};
  const auto found = norva::win32::find_runtime("app.pictavo.desktop");
  if (const auto* runtime = std::get_if<norva::win32::Runtime>(&found)) {
    out["module"] = narrow(runtime->client_dll().wstring());
    out["version"] = runtime->version;
    out["runtime_type"] = runtime->runtime_type;
    out["data_folder"] = runtime->data_folder ? Json(narrow(runtime->data_folder->wstring())) : Json(nullptr);
  } else {
    const auto& none = std::get<norva::win32::NoRuntime>(found);
    out["module"] = nullptr;
    out["missing"] = none.missing;
    out["why"] = none.why;
  }
  std::cout << out.dump() << std::endl;
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"linked") return linked(argc, argv);
  if (argc >= 4) SetCurrentProcessExplicitAppUserModelID(argv[3]);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  if (argc >= 3 && std::wstring(argv[1]) == L"loader") return loader(argv[2]);
  if (argc >= 2 && std::wstring(argv[1]) == L"ours") return ours();
  std::cerr << "usage: discover.exe [linked] (loader LOADER_DLL [MODEL_ID] | ours [- MODEL_ID])\n";
  return 2;
}
