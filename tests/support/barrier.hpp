#pragma once
// A one-use barrier on a mutex and a condition variable. std::barrier waits through atomic
// wait/notify, which in libstdc++ 12 can miss a wake-up where there is no futex (GCC bug 106183):
// the Windows build's tests, under Wine, hung on it now and then.
#include <condition_variable>
#include <mutex>

namespace norva::test {

class Barrier {
 public:
  explicit Barrier(int count) : left_(count) {}
  // Returns once `count` threads have arrived.
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--left_ == 0) return all_.notify_all();
    all_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  int left_;
};

}  // namespace norva::test
