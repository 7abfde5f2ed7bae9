// Which installed WebView2 runtime the app starts: the newest registration whose files are there.
#include "norva/win32/runtime.hpp"

#include <gtest/gtest.h>

#include <set>

#include "norva/core/error.hpp"
#include "norva/win32/main_thread.hpp"

namespace norva::win32 {
namespace {

TEST(NewestUsable, PicksTheNewestRegistrationWhoseDllExists) {
  const std::set<std::filesystem::path> present{
      std::filesystem::path(L"C:\\m\\120.0.1.2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"),
      std::filesystem::path(L"C:\\u\\119.9.9.9\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"),
      std::filesystem::path(L"C:\\u\\120.0.1.10\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"),
  };
  const auto exists = [&](const std::filesystem::path& p) { return present.contains(p); };
  struct Case {
    std::vector<Registration> registrations;
    std::string expected;  // empty: none usable
  };
  for (const auto& c : {
           Case{{}, ""},
           Case{{{L"120.0.1.2", L"C:\\m"}}, "120.0.1.2"},
           Case{{{L"119.9.9.9", L"C:\\u"}, {L"120.0.1.2", L"C:\\m"}}, "120.0.1.2"},
           Case{{{L"120.0.1.10", L"C:\\u"}, {L"120.0.1.2", L"C:\\m"}}, "120.0.1.10"},  // compared as numbers
           Case{{{L"121.0.0.0", L"C:\\gone"}, {L"120.0.1.2", L"C:\\m"}}, "120.0.1.2"},  // files removed
           Case{{{L"0.0.0.0", L"C:\\m"}}, ""},                                         // left by an uninstall
           Case{{{L"120.0.1.2", L""}}, ""},                                            // no location
           Case{{{L"120.0.1", L"C:\\m"}, {L"120.0.1.2.3", L"C:\\m"}, {L"x", L"C:\\m"}, {L"", L"C:\\m"}}, ""},
       }) {
    const auto found = newest_usable(c.registrations, exists);
    EXPECT_EQ(found ? found->version : "", c.expected);
    if (found) {
      EXPECT_TRUE(exists(found->client_dll()));
    }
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
