// `open_external` through the application's command table with any args, from a packaged page:
// the answer is the documented one (argument texts, length bound, open scope, NUL), it always
// arrives, and the launcher gets exactly the target the scope admitted, or nothing.
// Input: "B<bytes>" for a bytes payload; "P<text>"/"Q<text>": `url` padded with "a" to exactly
// max_target_bytes / one byte more; a JSON text as the args; anything else as `url`.
#include <cstdint>

#include "desktop/commands.hpp"
#include "norva/core/app.hpp"
#include "norva/shell/open_scope.hpp"
#include "tests/fuzz/models.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norva::fuzz;
  auto& p = pictavo_app();
  norva::InvokeBody body = open_args(data, size, "url", norva::OpenScope::max_target_bytes);

  const Expected expected = expect_open_external(body);
  Answers answers;
  norva::Caller caller = local_caller();
  caller.local = true;  // as the shell judges a packaged page before the table sees the call
  norva::Invoke call{"open_external", std::move(body), norva::Responder(answers.sink()), caller};
  const norva::AppCommand commands[] = {pictavo::open_external_command(*p.shell)};
  norva::run_command(commands, std::move(call));
  check_answer(first_answer(answers), expected, "open_external");
  const auto launched = p.launcher->take();
  check(launched.size() == (expected.launch ? 1u : 0u) && (!expected.launch || launched.front() == *expected.launch),
        "the launcher got something else than the target the scope admitted");
  return 0;
}
