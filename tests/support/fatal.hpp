#pragma once
// How a fatal stop ends a process, as a death test sees it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace norva::test {

inline auto fatally_stopped() {
#ifdef _WIN32
  return testing::ExitedWithCode(static_cast<int>(STATUS_STACK_BUFFER_OVERRUN));  // what fail-fast reports
#else
  return testing::KilledBySignal(SIGABRT);
#endif
}

}  // namespace norva::test
