#include "norva/core/task_pool.hpp"

#include <algorithm>
#include <memory>

namespace norva {

TaskPool::TaskPool(unsigned workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;  // `task` is destroyed here, unrun
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  dropped.clear();  // outside the lock: a dropped task may answer its page as it goes
  ready_.notify_all();
  workers_.clear();  // joins the tasks already running
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closed, and nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

TaskPool& TaskPool::shared() {
  // Launches block on the OS, so keep a few workers even on small machines.
  static TaskPool pool(std::max(4u, std::thread::hardware_concurrency()));
  return pool;
}

namespace {

// Rejects its call as cancelled when it is destroyed without having been started.
struct PendingCall {
  Invoke call;
  bool started = false;
  explicit PendingCall(Invoke c) : call(std::move(c)) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall() {
    if (!started) call.responder.reject(cancelled_text(call.command));
  }
};

}  // namespace

void spawn_call(Invoke call, std::function<void(const Invoke&)> body) {
  auto pending = std::make_shared<PendingCall>(std::move(call));
  TaskPool::shared().spawn([pending, body = std::move(body)] {
    if (pending->call.responder.page_closed()) return;  // rejected as cancelled when `pending` goes
    pending->started = true;
    const Responder& responder = pending->call.responder;
    try {
      body(pending->call);
    } catch (...) {
      reject_caught(responder, pending->call.command);
    }
  });
}

}  // namespace norva
