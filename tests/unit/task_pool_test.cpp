#include "norva/core/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>

namespace norva {
namespace {

TEST(TaskPool, RunsEveryTaskOnItsWorkers) {
  std::atomic<int> done{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  TaskPool pool(3);
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < 4; ++p)
      producers.emplace_back([&] {
        for (int i = 0; i < 2500; ++i)
          pool.spawn([&] {
            {
              std::lock_guard lock(mutex);
              threads.insert(std::this_thread::get_id());
            }
            done.fetch_add(1);
          });
      });
  }
  for (int i = 0; i < 1000 && done.load() < 10000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(done.load(), 10000);
  std::lock_guard lock(mutex);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  EXPECT_LE(threads.size(), 3u);
}

// At exit: what is running finishes, what is queued never starts, and nothing is taken after.
TEST(TaskPool, ShutdownDropsQueuedTasksAndWaitsForRunningOnes) {
  TaskPool pool(1);
  std::atomic<bool> release{false}, started{false};
  std::atomic<int> ran{0};
  pool.spawn([&] {
    started = true;
    while (!release) std::this_thread::yield();
    ran.fetch_add(1);
  });
  while (!started) std::this_thread::yield();
  for (int i = 0; i < 100; ++i) pool.spawn([&] { ran.fetch_add(1); });
  std::jthread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  pool.shutdown();
  EXPECT_EQ(ran.load(), 1);
  pool.spawn([&] { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 1);
}

// Page calls on the pool are answered whatever happens to them.
TEST(SpawnCall, EveryCallIsAnsweredEvenWhenItThrowsOrIsCancelled) {
  struct Sink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<bool, Json>> got;
    Responder responder(std::shared_ptr<PageCalls> page = nullptr) {
      return Responder(
          [this](bool ok, std::string json) {
            std::lock_guard lock(mutex);
            got.emplace_back(ok, Json::parse(json));
            changed.notify_all();
          },
          std::move(page));
    }
    std::pair<bool, Json> next() {
      std::unique_lock lock(mutex);
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
      auto answer = got.front();
      got.erase(got.begin());
      return answer;
    }
  } sink;
  spawn_call(Invoke{"a", Json(), sink.responder(), {}}, [](const Invoke&) { throw std::bad_alloc(); });
  EXPECT_EQ(sink.next(), (std::pair<bool, Json>{false, "std::bad_alloc"}));
  spawn_call(Invoke{"b", Json(), sink.responder(), {}}, [](const Invoke&) { throw 5; });
  EXPECT_EQ(sink.next(), (std::pair<bool, Json>{false, "Command b failed"}));
  spawn_call(Invoke{"c", Json(), sink.responder(), {}}, [](const Invoke&) {});
  EXPECT_EQ(sink.next(), (std::pair<bool, Json>{false, "command ended without an answer"}));

  auto page = std::make_shared<PageCalls>();
  ASSERT_TRUE(page->enter());
  page->close();  // the window went before the call started
  bool ran = false;
  spawn_call(Invoke{"open_external", Json(), sink.responder(page), {}}, [&](const Invoke&) { ran = true; });
  EXPECT_EQ(sink.next(), (std::pair<bool, Json>{false, "Command open_external was cancelled: its window has closed"}));
  EXPECT_FALSE(ran);
}

TEST(PageCalls, BoundsUnansweredCallsAndCountsAnswers) {
  auto page = std::make_shared<PageCalls>();
  std::vector<Responder> waiting;
  for (std::size_t i = 0; i < PageCalls::max_in_flight; ++i) {
    ASSERT_TRUE(page->enter());
    waiting.emplace_back([](bool, std::string) {}, page);
  }
  EXPECT_FALSE(page->enter());
  waiting.front().resolve(nullptr);
  waiting.front().resolve(nullptr);  // a second answer is ignored and counts nothing
  EXPECT_TRUE(page->enter());
  EXPECT_FALSE(page->enter());
}

TEST(TaskPool, SharedPoolIsCreatedOnce) { EXPECT_EQ(&TaskPool::shared(), &TaskPool::shared()); }

}  // namespace
}  // namespace norva
