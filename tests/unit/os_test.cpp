// What every OS's services must do (core/os.hpp). Fatal stops end the process at once with one
// diagnostic; each runs in a child process.
#include "norva/core/os.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "norva/core/error.hpp"
#include "tests/support/fatal.hpp"

namespace norva {
namespace {

TEST(FatalStopDeathTest, WritesOneLineAndAborts) {
  EXPECT_EXIT(fatal_stop("unable to create thread with 8MiB stack"), test::fatally_stopped(),
              "^unable to create thread with 8MiB stack\n$");
  EXPECT_EXIT(fatal_stop("error while running Pictavo desktop app", "no display"), test::fatally_stopped(),
              "^error while running Pictavo desktop app: no display\n$");
}

TEST(FatalStopDeathTest, RunsNoExitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("clean-up ran\n", stderr); });
        fatal_stop("stop");
      },
      test::fatally_stopped(), "^stop\n$");
}

TEST(RunOnThread, ReportsAThreadThatCannotStart) {
  bool ran = false;
  EXPECT_THROW(os::run_on_thread("huge", std::size_t{1} << 62, [&] { ran = true; }), Error);
  EXPECT_FALSE(ran);
}

TEST(SecureRandom, FillsEveryByteAndNeverRepeats) {
  std::set<std::string> keys;
  for (int i = 0; i < 100; ++i) keys.insert(os::random_hex<32>());
  EXPECT_EQ(keys.size(), 100u);
  EXPECT_EQ(keys.begin()->size(), 64u);
}

TEST(LocalDataDir, IsAnAbsolutePath) {
  const auto dir = os::local_data_dir();
  ASSERT_FALSE(dir.empty());
#ifdef _WIN32
  EXPECT_TRUE(dir.size() > 2 && dir[1] == ':') << dir;
#else
  EXPECT_EQ(dir.front(), '/') << dir;
#endif
}

}  // namespace
}  // namespace norva
