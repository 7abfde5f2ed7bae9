// The core's tests exercise the shell without windows: this back end records window requests
// and has no event loop.
#include "tests/unit/null_backend.hpp"

namespace norva {
std::unique_ptr<Backend> make_backend(App&) { return std::make_unique<test::NullBackend>(); }
}  // namespace norva
