// What the shell is handed: an address that means what the page asked for, and a failure never
// worded as the success code 0.
#include "norva/win32/launcher.hpp"

#include <shellapi.h>

#include <gtest/gtest.h>

#include "norva/core/error.hpp"
#include "norva/core/json.hpp"
#include "norva/os/windows/text.hpp"
#include "tests/windows/launch_addresses.hpp"  // launch_addresses: launch_addresses.json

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

// The table is shared with launch_addresses.mjs, which checks each row against a WHATWG parser.
TEST(ShellTarget, HandsOverWhatTheAddressMeansOrRefuses) {
  const Json rows = Json::parse(launch_addresses);
  ASSERT_GT(rows.size(), 0u);
  for (const auto& row : rows) {
    const auto target = row.at("target").get<std::string>();
    if (row.at("shell").is_null()) {
      EXPECT_THROW(shell_target(target), Error) << target;
    } else {
      EXPECT_EQ(windows::narrow(shell_target(target)), row.at("shell").get<std::string>()) << target;
    }
  }
}

}  // namespace
}  // namespace norva::win32
