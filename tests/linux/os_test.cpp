// What the POSIX OS services do beyond what every OS's must (tests/unit/os_test.cpp).
#include <gtest/gtest.h>
#include <pthread.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "norva/core/data_folder.hpp"
#include "norva/core/error.hpp"
#include "norva/core/os.hpp"

namespace norva {
namespace {

TEST(RunOnThread, RunsOnARoomyNamedThreadAndWaits) {
  std::size_t stack = 0;
  char name[16] = {};
  bool other_thread = false;
  const auto caller = pthread_self();
  os::run_on_thread("context-builder", 8u << 20, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8u << 20);
  EXPECT_STREQ(name, "context-builder");
}

TEST(LocalDataDir, FollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string restore = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(os::local_data_dir(), "/tmp/xdg-data");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_TRUE(os::local_data_dir().ends_with("/.local/share"));
  if (saved) setenv("XDG_DATA_HOME", restore.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// The data folder holds the site's cookies: closed to other users however it was made.
TEST(DataFolder, IsClosedToOtherUsers) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string restore = saved ? saved : "";
  char base[] = "/tmp/norva-data-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  setenv("XDG_DATA_HOME", base, 1);
  const auto mode = [](const std::filesystem::path& p) {
    return static_cast<unsigned>(std::filesystem::status(p).permissions() & std::filesystem::perms::all);
  };
  const mode_t old_umask = umask(022);
  for (const unsigned before : {0u, 0755u, 0750u, 0700u}) {  // 0: not there yet
    const auto expected = std::filesystem::path(base) / "com.example.private";
    std::filesystem::remove_all(expected);
    if (before != 0) {
      std::filesystem::create_directory(expected);
      std::filesystem::permissions(expected, static_cast<std::filesystem::perms>(before));
    }
    const auto folder = web_view_data_folder("com.example.private");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, expected);
    EXPECT_EQ(mode(*folder), 0700u) << std::oct << before;
  }
  umask(old_umask);
  std::filesystem::remove_all(base);
  if (saved) setenv("XDG_DATA_HOME", restore.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace norva
