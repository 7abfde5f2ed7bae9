#pragma once
// The runtime step's reports and its last stage: running the checked bootstrapper, for a bounded time.
#include <windows.h>

#include <chrono>
#include <string>

namespace pictavo::setup {

// The helper's exit codes; setup logs them.
enum Exit : int {
  installed = 0,
  download_failed = 1,
  check_failed = 2,
  bootstrapper_failed = 3,
  usage = 4,
  bootstrapper_timed_out = 5,
};

struct Options {
  bool silent = false;
  std::wstring log;
  HWND parent = nullptr;
};

// Every failure is one line in the log (and on standard error); without /silent also a message box.
class Reporter {
 public:
  explicit Reporter(const Options& options) : options_(options) {}
  void log(const std::string& line) const;
  // The user hears of it once, in words, with what happens next; a silent install only logs.
  void tell(const std::string& message) const;

 private:
  const Options& options_;
};

// Starts `bootstrapper` (already checked, and held open against changes by the caller) with
// Microsoft's silent-install arguments and waits for it, at most `bound`. One that is still running
// then is ended: setup must finish.
Exit run_bootstrapper(const std::wstring& bootstrapper, const Reporter& report, std::chrono::milliseconds bound);

}  // namespace pictavo::setup
