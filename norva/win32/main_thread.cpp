#include "norva/win32/main_thread.hpp"

#include "norva/core/error.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::win32 {
namespace {

constexpr const wchar_t* window_class = L"NorvaMainThread";
constexpr UINT wake_message = WM_APP + 2;

}  // namespace

std::shared_ptr<MainThread> MainThread::create() {
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = on_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = window_class;
    return RegisterClassExW(&wc);
  }();
  if (!registered) throw Error("cannot register the UI thread's queue: " + windows::system_message(GetLastError()));
  std::shared_ptr<MainThread> thread(new MainThread());
  thread->window_ = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  if (!thread->window_) throw Error("cannot create the UI thread's queue: " + windows::system_message(GetLastError()));
  SetWindowLongPtrW(thread->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(thread.get()));
  return thread;
}

MainThread::~MainThread() {
  close();
  DestroyWindow(window_);
}

void MainThread::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  const bool was_empty = queue_.empty();
  queue_.push_back(std::move(fn));
  if (was_empty) PostMessageW(window_, wake_message, 0, 0);  // one wake-up drains the whole queue
}

void MainThread::close() {
  std::deque<std::function<void()>> dropped;  // destroyed here, outside the lock
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(queue_);
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
}

void MainThread::run_queued() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  for (auto& fn : batch) fn();
}

LRESULT CALLBACK MainThread::on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == wake_message) {
    if (auto* thread = reinterpret_cast<MainThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) thread->run_queued();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace norva::win32
