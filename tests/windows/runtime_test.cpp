// Which WebView2 runtime the app starts, from what the machine says, as Microsoft's loader
// chooses; the missing-runtime dialog's link, and what the dialog for an unusable runtime says.
#include "norva/win32/runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "norva/core/error.hpp"
#include "norva/win32/main_thread.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::win32 {
namespace {

using std::filesystem::path;

constexpr const wchar_t* stable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* beta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr const wchar_t* canary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
const path program = L"C:\\Apps\\Pictavo\\pictavo-desktop.exe";
const path data = L"C:\\Users\\u\\AppData\\Local\\com.pictavo.desktop";

path dll_in(const path& folder) { return folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll"; }

// A machine as the registry, the environment and the disk describe it.
struct Fake {
  std::map<std::wstring, std::wstring> environment;
  std::map<std::tuple<Hive, std::wstring, std::wstring, bool>, RegistryValue>
      registry;  // hive, key, value, 32-bit view
  std::set<path> files;
  std::map<path, std::wstring> versions;  // product versions of files
  std::optional<std::wstring> app_user_model_id;
  bool elevated = false;
  int default_folder_asked = 0;

  // A runtime as its installer leaves it: the folder in the channel's ClientState, the files there.
  void install(Hive hive, const wchar_t* channel, const std::wstring& folder, bool files_there = true,
               bool wow64_32 = true) {
    registry[{hive, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel, L"EBWebView",
              wow64_32}] = folder;
    if (files_there) files.insert(dll_in(folder));
  }
  void policy(Hive hive, const std::wstring& name, const std::wstring& app, const RegistryValue& value) {
    registry[{hive, L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + name, app, false}] = value;
  }
  // A fixed-version runtime's files with their version resource.
  void fixed(const path& folder, const std::wstring& version) {
    files.insert(dll_in(folder));
    versions[dll_in(folder)] = version;
  }

  Machine machine() {
    Machine m;
    m.environment = [this](const std::wstring& name) -> std::optional<std::wstring> {
      const auto it = environment.find(name);
      return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    m.registry = [this](Hive hive, const std::wstring& key, const std::wstring& value,
                        bool wow64_32) -> std::optional<RegistryValue> {
      const auto it = registry.find({hive, key, value, wow64_32});
      return it == registry.end() ? std::nullopt : std::optional(it->second);
    };
    m.exists = [this](const path& p) { return files.contains(p); };
    m.product_version = [this](const path& p) -> std::optional<std::wstring> {
      const auto it = versions.find(p);
      return it == versions.end() ? std::nullopt : std::optional(it->second);
    };
    m.executable = program;
    m.app_user_model_id = app_user_model_id;
    m.elevated = elevated;
    m.default_data_folder = [this] {
      ++default_folder_asked;
      return std::optional(data);
    };
    return m;
  }
};

// The runtime chosen (folder, type, version), or why none: "missing", or words the fatal line holds.
struct Chosen {
  std::wstring folder;
  int type = 0;
  std::string version;
};
struct Refused {
  std::vector<std::string> words;  // empty: missing, the download dialog
};

TEST(FindRuntime, ChoosesAsMicrosoftsLoaderDoes) {
  const std::wstring user_stable = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
  const std::wstring machine_stable = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\119.0.2151.97";
  const std::wstring beta_folder = L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\121.0.2277.4";
  const std::wstring canary_folder = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\122.0.2310.0";
  const path fixed_folder = L"D:\\Runtimes\\WebView2-124";
  struct Case {
    const char* name;
    std::function<void(Fake&)> setup;
    std::variant<Chosen, Refused> expected;
  };
  const std::vector<Case> cases{
      {"nothing installed", [](Fake&) {}, Refused{}},
      {"stable per user", [&](Fake& f) { f.install(Hive::user, stable, user_stable); },
       Chosen{user_stable, 0, "120.0.2210.91"}},
      {"per machine before per user",
       [&](Fake& f) {
         f.install(Hive::user, stable, user_stable);
         f.install(Hive::machine, stable, machine_stable);
       },
       Chosen{machine_stable, 0, "119.0.2151.97"}},
      {"only beta", [&](Fake& f) { f.install(Hive::machine, beta, beta_folder); },
       Chosen{beta_folder, 0, "121.0.2277.4"}},
      {"only canary", [&](Fake& f) { f.install(Hive::user, canary, canary_folder); },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"stable before canary",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
       },
       Chosen{user_stable, 0, "120.0.2210.91"}},
      {"channel preference 1 from the environment",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.environment[L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"] = L"1";
       },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"channel preference 1 from a policy for every app",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.policy(Hive::machine, L"ReleaseChannelPreference", L"*", L"1");
       },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"channel search kind 1 from the environment",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.environment[L"WEBVIEW2_CHANNEL_SEARCH_KIND"] = L"1";
       },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"channel search kind 1 from a policy",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.policy(Hive::machine, L"ChannelSearchKind", L"*", L"1");
       },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"release channels: only those named",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.install(Hive::machine, beta, beta_folder);
         f.policy(Hive::machine, L"ReleaseChannels", L"*", L"3, 1");
       },
       Chosen{beta_folder, 0, "121.0.2277.4"}},
      {"release channels naming none installed: missing",
       [&](Fake& f) {
         f.install(Hive::user, stable, user_stable);
         f.environment[L"WEBVIEW2_RELEASE_CHANNELS"] = L"2";
       },
       Refused{}},
      // Microsoft: the loader "treats any invalid entry as Stable channel".
      {"release channels naming no channel: Stable only",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.environment[L"WEBVIEW2_RELEASE_CHANNELS"] = L"stable";
       },
       Refused{}},
      {"release channels with a number of no channel: Stable only",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.policy(Hive::machine, L"ReleaseChannels", L"*", L"9");
       },
       Refused{}},
      {"release channels with an invalid entry beside a valid one: that one and Stable",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::machine, beta, beta_folder);
         f.policy(Hive::machine, L"ReleaseChannels", L"*", L"beta,3");
       },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"release channels as a DWORD: ignored",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::machine, beta, beta_folder);
         f.policy(Hive::machine, L"ReleaseChannels", L"*", RegistryValue(L"3", true));
       },
       Chosen{beta_folder, 0, "121.0.2277.4"}},
      {"channel search kind as a DWORD counts",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.policy(Hive::machine, L"ChannelSearchKind", L"*", RegistryValue(L"1", true));
       },
       Chosen{canary_folder, 0, "122.0.2310.0"}},
      {"channel preference 0",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.install(Hive::user, stable, user_stable);
         f.environment[L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"] = L"0";
       },
       Chosen{user_stable, 0, "120.0.2210.91"}},
      {"a channel whose files are gone is passed over",
       [&](Fake& f) {
         f.install(Hive::user, stable, user_stable, /*files_there=*/false);
         f.install(Hive::machine, beta, beta_folder);
       },
       Chosen{beta_folder, 0, "121.0.2277.4"}},
      {"registered, files gone: missing", [&](Fake& f) { f.install(Hive::user, stable, user_stable, false); },
       Refused{}},
      {"below the loader's minimum: passed over",
       [&](Fake& f) {
         f.install(Hive::user, stable, L"C:\\rt\\85.0.564.40");
         f.install(Hive::machine, beta, beta_folder);
       },
       Chosen{beta_folder, 0, "121.0.2277.4"}},
      {"a folder not named by its version", [&](Fake& f) { f.install(Hive::user, stable, L"C:\\rt\\current"); },
       Refused{}},
      {"a folder ending in a separator", [&](Fake& f) { f.install(Hive::user, stable, user_stable + L"\\"); },
       Refused{}},
      {"only in the 64-bit view", [&](Fake& f) { f.install(Hive::machine, stable, machine_stable, true, false); },
       Refused{}},
      {"only the updater's Clients key",
       [&](Fake& f) {
         const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + stable;
         f.registry[{Hive::machine, key, L"pv", true}] = L"120.0.2210.91";
         f.registry[{Hive::machine, key, L"location", true}] = L"C:\\rt";
         f.files.insert(dll_in(L"C:\\rt\\120.0.2210.91"));
       },
       Refused{}},
      {"installed, older than the app needs", [&](Fake& f) { f.install(Hive::user, stable, L"C:\\rt\\99.0.1150.38"); },
       Refused{{"C:\\rt\\99.0.1150.38", "99.0.1150.38", "100.0.1185.39"}}},
      {"installed, exactly the oldest the app takes",
       [&](Fake& f) { f.install(Hive::user, stable, L"C:\\rt\\100.0.1185.39"); },
       Chosen{L"C:\\rt\\100.0.1185.39", 0, "100.0.1185.39"}},
      {"fixed version from the environment, over an installed one",
       [&](Fake& f) {
         f.install(Hive::user, stable, user_stable);
         f.fixed(fixed_folder, L"124.0.2478.51");
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed_folder.wstring();
       },
       Chosen{fixed_folder.wstring(), 1, "124.0.2478.51"}},
      {"fixed version relative to the program",
       [&](Fake& f) {
         f.fixed(L"C:\\Apps\\Pictavo\\runtime", L"124.0.2478.51");
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"runtime";
       },
       Chosen{L"C:\\Apps\\Pictavo\\runtime", 1, "124.0.2478.51"}},
      {"fixed version from the program's per-user policy",
       [&](Fake& f) {
         f.fixed(fixed_folder, L"124.0.2478.51");
         f.policy(Hive::user, L"BrowserExecutableFolder", L"pictavo-desktop.exe", fixed_folder.wstring());
         f.policy(Hive::user, L"BrowserExecutableFolder", L"other.exe", L"D:\\elsewhere");
       },
       Chosen{fixed_folder.wstring(), 1, "124.0.2478.51"}},
      {"per-machine policy before per-user, the environment before both",
       [&](Fake& f) {
         f.fixed(L"D:\\env", L"124.0.1.1");
         f.fixed(L"D:\\hklm", L"124.0.1.2");
         f.fixed(L"D:\\hkcu", L"124.0.1.3");
         f.policy(Hive::user, L"BrowserExecutableFolder", L"pictavo-desktop.exe", L"D:\\hkcu");
         f.policy(Hive::machine, L"BrowserExecutableFolder", L"*", L"D:\\hklm");
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"D:\\env";
       },
       Chosen{L"D:\\env", 1, "124.0.1.1"}},
      {"policy by model ID before the program's name",
       [&](Fake& f) {
         f.fixed(L"D:\\by-id", L"124.0.1.1");
         f.fixed(L"D:\\by-name", L"124.0.1.2");
         f.app_user_model_id = L"Pictavo.Desktop";
         f.policy(Hive::machine, L"BrowserExecutableFolder", L"pictavo-desktop.exe", L"D:\\by-name");
         f.policy(Hive::machine, L"BrowserExecutableFolder", L"Pictavo.Desktop", L"D:\\by-id");
       },
       Chosen{L"D:\\by-id", 1, "124.0.1.1"}},
      {"an empty folder variable is no fixed version",
       [&](Fake& f) {
         f.install(Hive::user, stable, user_stable);
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"";
       },
       Chosen{user_stable, 0, "120.0.2210.91"}},
      {"an empty folder variable hides the policy's folder",
       [&](Fake& f) {
         f.install(Hive::user, stable, user_stable);
         f.fixed(fixed_folder, L"124.0.2478.51");
         f.policy(Hive::machine, L"BrowserExecutableFolder", L"*", fixed_folder.wstring());
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"";
       },
       Chosen{user_stable, 0, "120.0.2210.91"}},
      {"an empty channels variable counts as unset",
       [&](Fake& f) {
         f.install(Hive::user, canary, canary_folder);
         f.policy(Hive::machine, L"ReleaseChannels", L"*", L"9");
         f.environment[L"WEBVIEW2_RELEASE_CHANNELS"] = L"";
       },
       Refused{}},
      {"fixed folder without the DLL",
       [&](Fake& f) { f.policy(Hive::machine, L"BrowserExecutableFolder", L"*", L"D:\\empty"); },
       Refused{{"D:\\empty", "BrowserExecutableFolder", "EmbeddedBrowserWebView.dll"}}},
      {"fixed version older than the app needs",
       [&](Fake& f) {
         f.fixed(fixed_folder, L"99.0.1150.38");
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed_folder.wstring();
       },
       Refused{{"99.0.1150.38", "100.0.1185.39"}}},
      {"fixed DLL without a version",
       [&](Fake& f) {
         f.files.insert(dll_in(fixed_folder));
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed_folder.wstring();
       },
       Refused{{"version", "EmbeddedBrowserWebView.dll"}}},
      {"fixed DLL with a malformed version",
       [&](Fake& f) {
         f.fixed(fixed_folder, L"124.0.2478");
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed_folder.wstring();
       },
       Refused{{"version", "EmbeddedBrowserWebView.dll"}}},
      {"a Microsoft Edge browser folder",
       [&](Fake& f) {
         const path edge = L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\124.0.2478.51";
         f.fixed(edge, L"124.0.2478.51");
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = edge.wstring();
       },
       Refused{{"Microsoft Edge"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    c.setup(fake);
    const auto found = find_runtime(fake.machine());
    if (const auto* chosen = std::get_if<Chosen>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<Runtime>(found)) << std::get<NoRuntime>(found).why;
      const auto& runtime = std::get<Runtime>(found);
      EXPECT_EQ(runtime.folder.wstring(), chosen->folder);
      EXPECT_EQ(runtime.runtime_type, chosen->type);
      EXPECT_EQ(runtime.version, chosen->version);
      EXPECT_TRUE(fake.files.contains(runtime.client_dll()));
    } else {
      ASSERT_TRUE(std::holds_alternative<NoRuntime>(found))
          << windows::narrow(std::get<Runtime>(found).folder.wstring());
      const auto& none = std::get<NoRuntime>(found);
      const auto& words = std::get<Refused>(c.expected).words;
      EXPECT_EQ(none.missing, words.empty()) << none.why;
      if (words.empty()) {
        EXPECT_EQ(none.why, missing_runtime_text);
      }
      for (const auto& w : words) EXPECT_NE(none.why.find(w), std::string::npos) << none.why << " lacks " << w;
      EXPECT_EQ(none.why.find('\n'), std::string::npos);
    }
  }
}

// The data folder from the environment or the policies. Additional browser arguments are never the
// host's to pass: the runtime reads them itself, and would get them twice.
TEST(FindRuntime, DataFolderFromTheEnvironmentOrPolicies) {
  struct Case {
    const char* name;
    std::function<void(Fake&)> setup;
    path data_folder;
    int default_asked;
  };
  const std::vector<Case> cases{
      {"ours", [](Fake&) {}, data, 1},
      {"from the environment",
       [](Fake& f) {
         f.environment[L"WEBVIEW2_USER_DATA_FOLDER"] = L"E:\\profile";
         f.environment[L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"] = L"--lang=fr --disable-gpu";
         f.policy(Hive::machine, L"UserDataFolder", L"*", L"E:\\policy");
       },
       L"E:\\profile", 0},
      {"from policies",
       [](Fake& f) {
         f.policy(Hive::user, L"UserDataFolder", L"pictavo-desktop.exe", L"E:\\policy");
         f.policy(Hive::machine, L"AdditionalBrowserArguments", L"*", L"--enable-logging");
       },
       L"E:\\policy", 0},
      // Every app in one profile: Microsoft's loaders take no "*" data folder.
      {"a data folder policy for every app counts for none",
       [](Fake& f) { f.policy(Hive::machine, L"UserDataFolder", L"*", L"E:\\shared"); }, data, 1},
      {"a relative data folder goes to the runtime as it is",
       [](Fake& f) { f.policy(Hive::machine, L"UserDataFolder", L"pictavo-desktop.exe", L"profile"); }, L"profile", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    fake.install(Hive::user, stable, L"C:\\rt\\120.0.2210.91");
    c.setup(fake);
    const auto found = find_runtime(fake.machine());
    ASSERT_TRUE(std::holds_alternative<Runtime>(found));
    const auto& runtime = std::get<Runtime>(found);
    EXPECT_EQ(runtime.data_folder.value_or(path()).wstring(), c.data_folder.wstring());
    EXPECT_EQ(fake.default_folder_asked, c.default_asked) << "our folder is made only when it is used";
  }
}

TEST(SettingSources, ElevatedTakesOnlyTheMachinesPolicies) {
  using enum SettingSource;
  EXPECT_EQ(setting_sources(false), (std::vector{environment, machine_policy, user_policy}));
  EXPECT_EQ(setting_sources(true), (std::vector{machine_policy}));
}

// What a standard user can write (the environment, HKCU) never picks the DLL an elevated process
// loads, nor its data folder; what an administrator wrote (HKLM) still does.
TEST(FindRuntime, ElevatedIgnoresTheUsersSettings) {
  const std::wstring installed_folder = L"C:\\rt\\120.0.2210.91";
  const path planted = L"C:\\Users\\u\\Downloads\\planted";
  const path managed = L"C:\\Program Files\\Managed\\WebView2";
  struct Case {
    const char* name;
    std::function<void(Fake&)> setup;
    std::wstring folder;
    path data_folder;
  };
  const std::vector<Case> cases{
      {"a folder from the environment",
       [&](Fake& f) { f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = planted.wstring(); }, installed_folder,
       data},
      {"a folder from the user's policy",
       [&](Fake& f) { f.policy(Hive::user, L"BrowserExecutableFolder", L"*", planted.wstring()); }, installed_folder,
       data},
      {"a folder from the machine's policy",
       [&](Fake& f) {
         f.environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = planted.wstring();
         f.policy(Hive::machine, L"BrowserExecutableFolder", L"pictavo-desktop.exe", managed.wstring());
       },
       managed.wstring(), data},
      {"data folder from the user (its arguments are the runtime's to read)",
       [&](Fake& f) {
         f.environment[L"WEBVIEW2_USER_DATA_FOLDER"] = L"E:\\profile";
         f.environment[L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"] = L"--remote-debugging-port=9222";
         f.policy(Hive::user, L"AdditionalBrowserArguments", L"*", L"--remote-debugging-port=9222");
       },
       installed_folder, data},
      {"data folder from the machine",
       [&](Fake& f) {
         f.environment[L"WEBVIEW2_USER_DATA_FOLDER"] = L"E:\\profile";
         f.policy(Hive::machine, L"UserDataFolder", L"pictavo-desktop.exe", L"E:\\managed");
         f.policy(Hive::machine, L"AdditionalBrowserArguments", L"*", L"--enable-logging");
       },
       installed_folder, L"E:\\managed"},
      {"the channel preference from the user",
       [&](Fake& f) {
         f.install(Hive::user, canary, L"C:\\canary\\122.0.2310.0");
         f.environment[L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"] = L"1";
         f.policy(Hive::user, L"ReleaseChannelPreference", L"*", L"1");
       },
       installed_folder, data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    fake.elevated = true;
    fake.install(Hive::machine, stable, installed_folder);
    fake.fixed(planted, L"124.0.2478.51");
    fake.fixed(managed, L"124.0.2478.51");
    c.setup(fake);
    const auto found = find_runtime(fake.machine());
    ASSERT_TRUE(std::holds_alternative<Runtime>(found)) << std::get<NoRuntime>(found).why;
    const auto& runtime = std::get<Runtime>(found);
    EXPECT_EQ(runtime.folder.wstring(), c.folder);
    EXPECT_EQ(runtime.data_folder.value_or(path()).wstring(), c.data_folder.wstring());
  }
}

// Registers a file type in the prefix whose only action, its default, is not "open", handled by
// the recording program; removed again at the end. A file type rather than a URL scheme: Wine 8
// asks a URL scheme for "open" whatever the verb, where Windows takes the scheme's default too.
class TypeWithoutOpen {
 public:
  static constexpr const wchar_t* extension = L".norvatest";
  static constexpr const wchar_t* type = L"norva.testfile";

  explicit TypeWithoutOpen(const std::wstring& handler) {
    set(extension, type);
    set(type + std::wstring(L"\\shell"), L"run");
    set(type + std::wstring(L"\\shell\\run\\command"), L"\"" + handler + L"\" \"%1\"");
  }
  ~TypeWithoutOpen() {
    for (const auto* key : {extension, type}) RegDeleteTreeW(HKEY_LOCAL_MACHINE, classes(key).c_str());
  }
  TypeWithoutOpen(const TypeWithoutOpen&) = delete;
  TypeWithoutOpen& operator=(const TypeWithoutOpen&) = delete;

 private:
  static std::wstring classes(const std::wstring& key) { return L"Software\\Classes\\" + key; }
  static void set(const std::wstring& key, const std::wstring& value) {
    const auto size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (RegSetKeyValueW(HKEY_LOCAL_MACHINE, classes(key).c_str(), nullptr, REG_SZ, value.c_str(), size) !=
        ERROR_SUCCESS)
      throw Error("cannot register the test file type");
  }
};

std::wstring windows_path(const char* unix_path) {
  std::wstring out = L"Z:" + windows::widen(unix_path);
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

std::string read_all(const path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenLink, RunsTheDefaultAction) {
  const char* handler = std::getenv("PICTAVO_RECORD_LAUNCH");
  ASSERT_NE(handler, nullptr) << "the recording program's path";
  const TypeWithoutOpen registered(windows_path(handler));
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const path record = path(temp) / L"norva-open-link.jsonl";
  const path opened = path(temp) / (std::wstring(L"norva-open-link") + TypeWithoutOpen::extension);
  std::filesystem::remove(record);
  std::ofstream(opened).put('x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"NORVA_LAUNCH_RECORD", record.c_str()));

  open_link(opened.wstring());
  std::string text;
  for (int i = 0; i < 200 && text.empty(); ++i) {  // the handler runs on its own
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = read_all(record);
  }
  SetEnvironmentVariableW(L"NORVA_LAUNCH_RECORD", nullptr);
  std::filesystem::remove(record);
  std::filesystem::remove(opened);
  EXPECT_NE(text.find(windows::narrow(opened.filename().wstring())), std::string::npos) << text;
}

// The texts of the "Error" dialog that `show` puts up on this thread, read by another thread once
// it is on screen (as a screen reader reads them), which then closes it as its close button does.
std::wstring texts_of_dialog(const std::function<void()>& show) {
  std::wstring seen;
  std::atomic<bool> shown{false};
  std::thread reader([&] {
    for (int i = 0; i < 400 && !shown; ++i) {
      const HWND dialog = FindWindowW(L"#32770", L"Error");
      if (dialog && IsWindowVisible(dialog)) {
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM out) {
              wchar_t text[4096] = L"";
              GetWindowTextW(child, text, 4096);
              *reinterpret_cast<std::wstring*>(out) += std::wstring(text) + L"\n";
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&seen));
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  show();
  shown = true;
  reader.join();
  return seen;
}

TEST(RuntimeProblem, SaysWhyAndOffersTheDownloadWhereANewerRuntimeHelps) {
  const struct {
    std::string why;
    bool newer_helps;
  } cases[] = {
      {"the WebView2 runtime at C:\\Runtime\\95.0.1020.44 is version 95.0.1020.44; this app needs 100.0.1185.39 or "
       "newer",
       true},
      {"the WebView2 runtime folder D:\\broken (from HKLM policy BrowserExecutableFolder) holds no EBWebView\\x64\\"
       "EmbeddedBrowserWebView.dll",
       false},
  };
  for (const auto& c : cases) {
    const std::wstring texts = texts_of_dialog([&] { tell_runtime_problem(c.why, c.newer_helps); });
    std::wstring why = windows::widen(c.why);
    why[0] = static_cast<wchar_t>(std::towupper(why[0]));
    EXPECT_NE(texts.find(L"The WebView2 Runtime cannot be used."), std::wstring::npos) << windows::narrow(texts);
    EXPECT_NE(texts.find(why + L"."), std::wstring::npos) << windows::narrow(texts);
    EXPECT_EQ(texts.find(L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/") != std::wstring::npos,
              c.newer_helps)
        << windows::narrow(texts);
  }
}

TEST(PumpUntil, RunsMessagesUntilDoneAndGivesUpOnSilence) {
  const auto main = MainThread::create();
  bool done = false;
  main->post([&] { done = true; });  // an answer arriving as a message, as the runtime's do
  pump_until(done, std::chrono::milliseconds(5000));
  EXPECT_TRUE(done);

  bool never = false;
  try {
    pump_until(never, std::chrono::milliseconds(50));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the web view runtime did not answer within 50 ms");
  }
}

TEST(PumpUntil, GivesUpWhenTheLoopEndsOrTheWindowGoes) {
  bool never = false;
  PostQuitMessage(3);
  EXPECT_THROW(pump_until(never), Abandoned);
  MSG quit;
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is kept for the outer loop";
  EXPECT_EQ(quit.wParam, 3u);

  // Closed in the same turn as the answer came: the answer is for a window that is no more.
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  const auto main = MainThread::create();
  bool done = false;
  main->post([&] {
    DestroyWindow(window);
    done = true;
  });
  EXPECT_THROW(pump_until(done, std::chrono::milliseconds(5000), window), Abandoned);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace norva::win32
