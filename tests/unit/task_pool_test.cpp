#include "norva/core/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace norva {
namespace {

TEST(TaskPool, RunsEveryTaskOnItsWorkers) {
  std::atomic<int> done{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  {
    TaskPool pool(3);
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
  }  // producers join first, then the pool finishes its queue
  EXPECT_EQ(done.load(), 10000);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  EXPECT_LE(threads.size(), 3u);
}

TEST(TaskPool, SharedPoolIsCreatedOnce) { EXPECT_EQ(&TaskPool::shared(), &TaskPool::shared()); }

}  // namespace
}  // namespace norva
