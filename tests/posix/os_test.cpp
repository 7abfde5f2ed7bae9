// What the POSIX OS services do beyond what every OS's must (tests/unit/os_test.cpp).
#include <gtest/gtest.h>
#include <pthread.h>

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
  if (saved) setenv("XDG_DATA_HOME", restore.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace norva
