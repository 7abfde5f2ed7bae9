// The data folder's owner takes later launches from the moment it claims the folder, while the
// engine is still loading: each launch it answered gets its window once the app takes them, in
// order, after the app's own start-up, and one launch one window.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <future>
#include <string>

#include "norva/launch/single_instance.hpp"

namespace norva::launch {
namespace {

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/norva-launch-XXXXXX";
    path_ = g_mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A later launch, as another process makes it: it waits for the owner's answer, which the main
// loop gives.
bool hand_over_while_the_loop_runs(const std::string& folder) {
  auto launch = std::async(std::launch::async, [&folder] { return hand_over_to_owner(folder); });
  while (launch.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    g_main_context_iteration(nullptr, FALSE);
  return launch.get();
}

void run_until_idle() {
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(FolderOwner, TakesLaunchesBeforeTheAppAndOpensEachOnceTheAppTakesThem) {
  const Folder folder;
  auto claim = claim_folder(folder.path());
  ASSERT_FALSE(claim.handed_over);
  ASSERT_NE(claim.owner, nullptr);

  // The engine is loading: launches are answered, and wait.
  EXPECT_TRUE(hand_over_while_the_loop_runs(folder.path()));
  EXPECT_TRUE(hand_over_while_the_loop_runs(folder.path()));
  run_until_idle();

  int windows = 0;
  claim.owner->take_launches([&windows] { ++windows; });
  EXPECT_EQ(windows, 0) << "a launch's window came before the app's own start-up";
  run_until_idle();
  EXPECT_EQ(windows, 2);

  // From now on each launch opens its window as it comes.
  EXPECT_TRUE(hand_over_while_the_loop_runs(folder.path()));
  run_until_idle();
  EXPECT_EQ(windows, 3);

  // A second claim of an owned folder hands over to the owner rather than owning it too.
  auto second = std::async(std::launch::async, [&folder] { return claim_folder(folder.path()); });
  while (second.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    g_main_context_iteration(nullptr, FALSE);
  const auto lost = second.get();
  EXPECT_TRUE(lost.handed_over);
  EXPECT_EQ(lost.owner, nullptr);
  run_until_idle();
  EXPECT_EQ(windows, 4);
}

TEST(FolderOwner, AnOwnerGoneBeforeItsWaitingLaunchesOpenedLeavesNothingBehind) {
  const Folder folder;
  auto claim = claim_folder(folder.path());
  ASSERT_NE(claim.owner, nullptr);
  EXPECT_TRUE(hand_over_while_the_loop_runs(folder.path()));
  int windows = 0;
  claim.owner->take_launches([&windows] { ++windows; });
  claim.owner.reset();  // the app stopped before its loop ran: the replay must not run on a freed owner
  run_until_idle();
  EXPECT_EQ(windows, 0);
  // The folder is free again: the next launch owns it.
  EXPECT_NE(claim_folder(folder.path()).owner, nullptr);
}

}  // namespace
}  // namespace norva::launch
