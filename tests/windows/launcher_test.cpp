// How a failed launch is worded: never as the success code 0.
#include "norva/win32/launcher.hpp"

#include <shellapi.h>

#include <gtest/gtest.h>

namespace norva::win32 {
namespace {

TEST(LaunchError, ComesFromLastErrorElseFromTheInstanceValue) {
  struct Case {
    DWORD last_error;
    INT_PTR instance;
    DWORD expected;
  };
  for (const auto& c : {
           Case{ERROR_ACCESS_DENIED, SE_ERR_NOASSOC, ERROR_ACCESS_DENIED},  // the system's own code wins
           Case{0, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
           Case{0, SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION},
           Case{0, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
           Case{0, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
           Case{0, SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
           Case{0, SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY},
           Case{0, SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
           Case{0, SE_ERR_DDEBUSY, ERROR_DDE_FAIL},
           Case{0, SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
           Case{0, 0, ERROR_GEN_FAILURE},
       }) {
    EXPECT_EQ(launch_error(c.last_error, c.instance), c.expected) << c.last_error << " " << c.instance;
  }
}

TEST(ShellTarget, AnAddressCannotEndItsArgument) {
  struct Case {
    const char* target;
    const wchar_t* expected;
  };
  for (const auto& c : {
           Case{"https://example.com/a?b=c#d", L"https://example.com/a?b=c#d"},
           Case{"https://example.com/q\" --injected \"x", L"https://example.com/q%22%20--injected%20%22x"},
           Case{"https://example.com/a\\", L"https://example.com/a%5C"},  // a backslash would escape the closing quote
           Case{"https://example.com/a\tb\nc", L"https://example.com/a%09b%0Ac"},
           Case{"https://example.com/<x>{|}^`", L"https://example.com/%3Cx%3E%7B%7C%7D%5E%60"},
           Case{"https://example.com/%22", L"https://example.com/%22"},  // already encoded: unchanged
           Case{"https://ex\xC3\xA4mple.com/", L"https://ex\u00e4mple.com/"},  // not ASCII: kept, as UTF-16
           Case{"mailto:someone@example.com?subject=two words", L"mailto:someone@example.com?subject=two%20words"},
           Case{"tel:+1 555", L"tel:+1%20555"},
           // Paths are not addresses: a drive letter is no scheme.
           Case{"C:\\Users\\Me\\My File.txt", L"C:\\Users\\Me\\My File.txt"},
           Case{"relative\\file.txt", L"relative\\file.txt"},
       }) {
    EXPECT_EQ(shell_target(c.target), c.expected) << c.target;
  }
}

}  // namespace
}  // namespace norva::win32
