#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "norva/core/page_call.hpp"

namespace norva {

// The background pool that asynchronous commands run on, so a slow command never holds
// the window's thread. Tasks run in submission order across a fixed set of workers.
class TaskPool {
 public:
  explicit TaskPool(unsigned workers);
  ~TaskPool();  // shuts down
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // REQUIRES: `task` does not throw (spawn_call wraps page calls so that they cannot).
  // After shutdown the task is dropped unrun.
  void spawn(std::function<void()> task);

  // Drops every queued task unrun (destroying it on the calling thread), then waits for the
  // tasks already running. Called when the app ends, so that no queued work outlives its windows.
  void shutdown();

  // The shell's pool, created on first use.
  static TaskPool& shared();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;  // guarded by mutex_: set once, at shutdown; workers then end
  std::vector<std::jthread> workers_;
};

// Runs `body` for a page call on the shared pool. The call is answered whatever happens: a call
// whose window has closed, or that the pool drops at exit, is rejected as cancelled without
// running; any exception `body` lets out becomes the rejection.
void spawn_call(Invoke call, std::function<void(const Invoke&)> body);

}  // namespace norva
