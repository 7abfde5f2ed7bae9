// Answers from pool threads reach WebKit only on the main thread, whatever the loop is doing.
#include <gtest/gtest.h>
#include <glib.h>

#include <thread>

#include "norva/gtk/main_thread.hpp"

namespace norva::gtk {
namespace {

// Records the thread that destroys it, as a WebKit reference held by a reply would be dropped.
struct Witness {
  std::thread::id* destroyed_on;
  ~Witness() { *destroyed_on = std::this_thread::get_id(); }
};

// Nobody iterates the default context here, as after the loop has ended: a post from a worker
// must neither run nor be destroyed on that worker.
TEST(PostToMain, NeverRunsOnThePostingThreadEvenWhenNoLoopRuns) {
  std::thread::id ran_on, destroyed_on;
  std::thread worker([&] {
    auto witness = std::make_shared<Witness>(&destroyed_on);
    post_to_main([&ran_on, witness] { ran_on = std::this_thread::get_id(); });
  });
  worker.join();
  EXPECT_EQ(ran_on, std::thread::id());
  EXPECT_EQ(destroyed_on, std::thread::id());

  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(destroyed_on, std::this_thread::get_id());
}

TEST(RunOnMain, RunsAtOnceInsideTheLoopAndQueuesOutsideIt) {
  bool ran = false;
  run_on_main([&] { ran = true; });
  EXPECT_FALSE(ran);  // no loop owns the context: queued
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool inside = false;
  post_to_main([&] {
    run_on_main([&] { inside = true; });
    EXPECT_TRUE(inside);  // the loop's own thread: at once
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace norva::gtk
