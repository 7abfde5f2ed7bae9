// Work handed to the UI thread runs there, from its message loop, never on the poster's thread.
#include "norva/win32/main_thread.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace norva::win32 {
namespace {

// Runs this thread's messages until `done` or `tries` rounds (10 ms each) have passed.
void pump(const bool& done, int tries = 500) {
  for (int i = 0; i < tries && !done; ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (!done) Sleep(10);
  }
}

TEST(MainThread, RunsPostsFromWorkersOnTheUiThreadInOrder) {
  const auto main = MainThread::create();
  const DWORD ui = GetCurrentThreadId();
  std::vector<int> order;
  DWORD ran_on = 0;
  bool done = false;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) main->post([&, i] { order.push_back(i); });
    main->post([&] {
      ran_on = GetCurrentThreadId();
      done = true;
    });
  });
  worker.join();
  EXPECT_TRUE(order.empty());  // nothing runs on the worker, nor before the loop turns
  pump(done);
  ASSERT_TRUE(done);
  EXPECT_EQ(ran_on, ui);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(MainThread, DropsWorkOnceClosed) {
  const auto main = MainThread::create();
  bool ran = false, closed_ran = false;
  main->post([&] { ran = true; });
  main->close();  // what was queued goes too
  main->post([&] { closed_ran = true; });
  bool never = false;
  pump(never, 20);  // gives any stray message its chance
  EXPECT_FALSE(ran);
  EXPECT_FALSE(closed_ran);
}

}  // namespace
}  // namespace norva::win32
