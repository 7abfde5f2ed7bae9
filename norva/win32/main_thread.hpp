#pragma once
// Handing work to the UI thread, where every window and WebView2 call must happen.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace norva::win32 {

class MainThread {
 public:
  // REQUIRES: called on the UI thread, which runs a message loop.
  static std::shared_ptr<MainThread> create();
  ~MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  // Queues `fn` to run on the UI thread, from its message loop; never on the caller's thread.
  // After close() it is dropped without running. Safe from any thread.
  void post(std::function<void()> fn);
  // Drops what is queued, on the UI thread, and refuses what comes later.
  void close();

 private:
  MainThread() = default;
  static LRESULT CALLBACK on_message(HWND, UINT, WPARAM, LPARAM);
  void run_queued();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool closed_ = false;                      // guarded by mutex_
  HWND window_ = nullptr;                    // message-only; set before any post
};

}  // namespace norva::win32
