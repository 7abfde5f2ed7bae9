// The core's tests exercise the shell without windows: this back end records window requests
// and has no event loop.
#include "tests/support/null_backend.hpp"

namespace norva {
std::unique_ptr<Backend> make_backend(BackendHost& host) { return std::make_unique<test::NullBackend>(host); }
}  // namespace norva
