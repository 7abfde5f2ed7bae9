#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norva {

// The background pool that asynchronous commands run on, so a slow command never holds
// the window's thread. Tasks run in submission order across a fixed set of workers.
class TaskPool {
 public:
  explicit TaskPool(unsigned workers);
  ~TaskPool();  // finishes queued tasks, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);

  // The shell's pool, created on first use.
  static TaskPool& shared();

 private:
  void work(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::jthread> workers_;
};

}  // namespace norva
