#pragma once
// Handing work to the main thread, where every GTK and WebKit call must happen.
#include <functional>

namespace norva::gtk {

// Queues `fn` on the default main context. It runs, and is destroyed, on the thread that
// iterates that context, never on the caller's: unlike g_main_context_invoke, even when
// nobody owns the context (before the loop starts, after it ends). When the loop has ended
// for good, `fn` never runs. Safe from any thread.
void post_to_main(std::function<void()> fn);

// Runs `fn` now when called from inside the running main loop, else posts it as above.
void run_on_main(std::function<void()> fn);

}  // namespace norva::gtk
