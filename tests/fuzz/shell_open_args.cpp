// `plugin:shell|open` with any args: the answer is the documented one (argument texts, `with`
// programs, length bound, open scope, NUL), it always arrives, and the launcher gets exactly the
// target and program that passed, or nothing.
// Input: "B<bytes>" for a bytes payload; "P<text>"/"Q<text>": `path` padded with "a" to exactly
// max_target_bytes / one byte more; a JSON text as the args; anything else as `path`.
#include <cstdint>

#include "norva/shell/open_scope.hpp"
#include "tests/fuzz/models.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norva::fuzz;
  auto& p = pictavo_app();
  norva::InvokeBody body = open_args(data, size, "path", norva::OpenScope::max_target_bytes);

  const Expected expected = expect_shell_open(body);
  Answers answers;
  // The extension itself, as dispatch hands it an admitted call (its command piece only).
  p.shell->handle(norva::Invoke{"open", std::move(body), norva::Responder(answers.sink()), local_caller()});
  check_answer(first_answer(answers), expected, "plugin:shell|open");
  const auto launched = p.launcher->take();
  check(launched.size() == (expected.launch ? 1u : 0u) && (!expected.launch || launched.front() == *expected.launch),
        "the launcher got something else than the target and program that passed");
  return 0;
}
