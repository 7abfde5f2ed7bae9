// Page calls across threads: answers racing each other, the in-flight bound under contention,
// calls answered on pool threads while the main thread keeps dispatching, and the pool's shutdown
// with calls queued and running. Built under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "norva/core/app.hpp"
#include "norva/core/error.hpp"
#include "norva/core/task_pool.hpp"
#include "norva/shell/shell.hpp"
#include "tests/support/barrier.hpp"
#include "tests/support/null_backend.hpp"

namespace norva {
namespace {

using namespace std::chrono_literals;

// Answers by call number, from whichever thread gives them.
class Answers {
 public:
  explicit Answers(std::size_t calls) : got_(calls) {}
  Responder::Sink sink(std::size_t call) {
    return [this, call](bool ok, std::string json) {
      std::lock_guard lock(mutex_);
      if (got_.at(call)) ++duplicates_;
      got_[call].emplace(ok, Json::parse(json));
      ++count_;
      changed_.notify_all();
    };
  }
  // Waits until `n` answers have come.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return count_ >= n; });
  }
  std::vector<std::optional<std::pair<bool, Json>>> got() {
    std::lock_guard lock(mutex_);
    return got_;
  }
  int duplicates() {
    std::lock_guard lock(mutex_);
    return duplicates_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<std::pair<bool, Json>>> got_;
  std::size_t count_ = 0;
  int duplicates_ = 0;
};

// A launcher whose launches wait at a gate, so that calls pile up on the pool.
class GatedLauncher final : public shell::Launcher {
 public:
  void open(const std::string& target, const std::optional<std::string>&) override {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    launched_.push_back(target);
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_started(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return started_ >= n; });
  }
  std::size_t launched() {
    std::lock_guard lock(mutex_);
    return launched_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int started_ = 0;
  std::vector<std::string> launched_;
};

// Whether the page can take exactly max_in_flight more calls (then gives them back).
bool page_is_idle(PageCalls& page) {
  std::size_t entered = 0;
  while (entered <= PageCalls::max_in_flight && page.enter()) ++entered;
  for (std::size_t i = 0; i < entered; ++i) page.leave();
  return entered == PageCalls::max_in_flight;
}

TEST(Threads, ManyPoolCallsAreEachAnsweredOnceWhateverTheirBodyDoes) {
  constexpr std::size_t calls = 3000;
  Answers answers(calls);
  for (std::size_t i = 0; i < calls; ++i) {
    spawn_call(Invoke{"c" + std::to_string(i), Json(), Responder(answers.sink(i)), {}}, [i](const Invoke& call) {
      switch (i % 3) {
        case 0: call.responder.resolve(i); break;
        case 1: throw Error("failed " + std::to_string(i));
        default: break;  // forgets to answer: the last copy of its responder does
      }
    });
  }
  ASSERT_TRUE(answers.wait_for(calls));
  const auto got = answers.got();
  for (std::size_t i = 0; i < calls; ++i) {
    ASSERT_TRUE(got[i]) << i;
    const std::pair<bool, Json> expected = i % 3 == 0 ? std::pair<bool, Json>{true, i}
                                           : i % 3 == 1
                                               ? std::pair<bool, Json>{false, "failed " + std::to_string(i)}
                                               : std::pair<bool, Json>{false, "command ended without an answer"};
    EXPECT_EQ(*got[i], expected) << i;
  }
  EXPECT_EQ(answers.duplicates(), 0);
}

TEST(Threads, RacingAnswersReachTheSinkOnceAndCountOnce) {
  auto page = std::make_shared<PageCalls>();
  for (int round = 0; round < 300; ++round) {
    std::atomic<int> sunk{0};
    ASSERT_TRUE(page->enter());
    {
      const Responder responder([&](bool, std::string) { sunk.fetch_add(1); }, page);
      test::Barrier start(3);
      std::jthread resolver([&, copy = responder] {
        start.arrive_and_wait();
        copy.resolve(1);
      });
      std::jthread rejecter([&, copy = responder] {
        start.arrive_and_wait();
        copy.reject("late");
      });
      std::jthread reader([&] {
        start.arrive_and_wait();
        (void)responder.answered();
      });
    }
    ASSERT_EQ(sunk.load(), 1) << "round " << round;
  }
  EXPECT_TRUE(page_is_idle(*page));
}

TEST(Threads, PageCallsNeverAdmitMoreThanTheBound) {
  auto page = std::make_shared<PageCalls>();
  constexpr int threads = 8;
  // Every round all threads grab what they can at once, then give it all back.
  for (int round = 0; round < 20; ++round) {
    std::atomic<std::size_t> admitted{0};
    test::Barrier between(threads);
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        std::size_t mine = 0;
        for (int i = 0; i < 300; ++i) mine += page->enter() ? 1 : 0;
        admitted.fetch_add(mine);
        between.arrive_and_wait();
        for (std::size_t i = 0; i < mine; ++i) page->leave();
      });
    workers.clear();
    ASSERT_EQ(admitted.load(), PageCalls::max_in_flight) << "round " << round;
  }
  // Churn at the bound: each thread holds several calls at a time, more than the room left.
  constexpr std::size_t room = 3, each = 4;
  for (std::size_t i = 0; i + room < PageCalls::max_in_flight; ++i) ASSERT_TRUE(page->enter());
  std::atomic<std::size_t> held{PageCalls::max_in_flight - room}, most{0}, refused{0};
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) {
          std::size_t mine = 0;
          for (std::size_t k = 0; k < each; ++k) {
            if (!page->enter()) {
              refused.fetch_add(1);
              continue;
            }
            ++mine;
            const auto now = held.fetch_add(1) + 1;
            for (auto seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
          }
          for (std::size_t k = 0; k < mine; ++k) {
            held.fetch_sub(1);
            page->leave();
          }
        }
      });
  }
  EXPECT_LE(most.load(), PageCalls::max_in_flight);
  EXPECT_GT(refused.load(), 0u);
  for (std::size_t i = 0; i + room < PageCalls::max_in_flight; ++i) page->leave();
  EXPECT_TRUE(page_is_idle(*page));
}

class PoolDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Context context;
    Grant grant;
    grant.windows = {"main"};
    context.capabilities.allowed["plugin:shell|open"].push_back(grant);
    app_ = Builder().plugin(std::make_unique<shell::Shell>(launcher_)).build(std::move(context));
    host_ = &test::host();
    key_ = test::invoke_key(*host_);
  }
  // A failed test must not leave pool workers waiting at the gate for the next tests.
  void TearDown() override { launcher_->open_gate(); }
  // One plugin:shell|open from a packaged page of "main", as the bridge sends it.
  bool open(Answers& answers, std::size_t call, std::string view = "main") {
    const auto header = Json{{"cmd", "plugin:shell|open"},
                             {"key", key_},
                             {"args", {{"path", "https://example.org/" + std::to_string(call)}}}}
                            .dump();
    return host_->receive(Caller{"main", std::move(view), "norva://localhost/"}, header, std::nullopt,
                          answers.sink(call));
  }

  std::shared_ptr<GatedLauncher> launcher_ = std::make_shared<GatedLauncher>();
  std::unique_ptr<App> app_;
  BackendHost* host_ = nullptr;
  std::string key_;
};

TEST_F(PoolDispatch, InFlightBoundHoldsWhileThePoolAnswers) {
  constexpr std::size_t extra = 10, calls = PageCalls::max_in_flight + extra;
  Answers answers(calls + 1);
  for (std::size_t i = 0; i < calls; ++i) ASSERT_TRUE(open(answers, i));
  ASSERT_TRUE(answers.wait_for(extra));  // the calls over the bound, refused at once
  launcher_->open_gate();
  ASSERT_TRUE(answers.wait_for(calls));
  const auto got = answers.got();
  for (std::size_t i = 0; i < calls; ++i) {
    ASSERT_TRUE(got[i]) << i;
    if (i < PageCalls::max_in_flight) EXPECT_EQ(*got[i], (std::pair<bool, Json>{true, nullptr})) << i;
    else EXPECT_EQ(*got[i], (std::pair<bool, Json>{false, too_many_calls_text()})) << i;
  }
  EXPECT_EQ(launcher_->launched(), PageCalls::max_in_flight);
  // Answers given on pool threads gave their places back.
  ASSERT_TRUE(open(answers, calls));
  ASSERT_TRUE(answers.wait_for(calls + 1));
  EXPECT_TRUE(answers.got()[calls]->first);
  EXPECT_EQ(answers.duplicates(), 0);
}

TEST_F(PoolDispatch, ClosingAViewCancelsItsQueuedCallsAndLetsRunningOnesFinish) {
  constexpr std::size_t calls = 300;  // far more than the pool has workers
  Answers answers(calls + 1);
  for (std::size_t i = 0; i < calls; ++i) ASSERT_TRUE(open(answers, i, "doomed"));
  ASSERT_TRUE(open(answers, calls));  // another view's call is not affected
  ASSERT_TRUE(launcher_->wait_started(1));
  host_->on_view_closed("doomed");
  launcher_->open_gate();
  ASSERT_TRUE(answers.wait_for(calls + 1));
  const auto got = answers.got();
  std::size_t finished = 0;
  for (std::size_t i = 0; i < calls; ++i) {
    if (got[i]->first) ++finished;
    else EXPECT_EQ(got[i]->second, cancelled_text("open")) << i;
  }
  EXPECT_GE(finished, 1u);
  EXPECT_LT(finished, calls);
  EXPECT_EQ(*got[calls], (std::pair<bool, Json>{true, nullptr}));
  EXPECT_EQ(launcher_->launched(), finished + 1);
  EXPECT_EQ(answers.duplicates(), 0);
}

// Shuts the shared pool down, so it runs in a child process of its own.
bool shutdown_with_calls_queued_and_running() {
  constexpr std::size_t calls = 256;  // far more than the pool has workers
  Answers answers(calls + 1);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t started = 0;
  bool gate = false;
  for (std::size_t i = 0; i < calls; ++i)
    spawn_call(Invoke{"slow", Json(), Responder(answers.sink(i)), {}}, [&](const Invoke& call) {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      changed.wait(lock, [&] { return gate; });
      call.responder.resolve(true);
    });
  {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 60s, [&] { return started > 0; })) return false;
  }
  std::jthread closer([] { TaskPool::shared().shutdown(); });
  // Queued calls are answered as cancelled while the running ones still hold their workers.
  for (auto deadline = std::chrono::steady_clock::now() + 60s;;) {
    std::size_t answered = 0;
    for (const auto& a : answers.got()) answered += a ? 1 : 0;
    std::size_t running = 0;
    {
      std::lock_guard lock(mutex);
      running = started;
    }
    if (answered + running == calls) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  std::size_t running = 0;
  {
    std::lock_guard lock(mutex);
    running = started;
    gate = true;
    changed.notify_all();
  }
  closer.join();
  if (!answers.wait_for(calls)) return false;
  std::size_t finished = 0, cancelled = 0;
  const auto got = answers.got();
  for (std::size_t i = 0; i < calls; ++i) {
    const auto& a = got[i];
    if (a && a->first && a->second == true) ++finished;
    if (a && !a->first && a->second == cancelled_text("slow")) ++cancelled;
  }
  std::fprintf(stderr, "running %zu, finished %zu, cancelled %zu\n", running, finished, cancelled);
  // A call made after the shutdown is answered at once and never runs.
  bool ran = false;
  spawn_call(Invoke{"late", Json(), Responder(answers.sink(calls)), {}}, [&](const Invoke&) { ran = true; });
  const auto late = answers.got()[calls];
  return running > 0 && cancelled > 0 && finished == running && cancelled == calls - running && started == running &&
         !ran && late && *late == std::pair<bool, Json>{false, cancelled_text("late")} && answers.duplicates() == 0;
}

TEST(ThreadsDeathTest, PoolShutdownCancelsQueuedCallsAndFinishesRunningOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(shutdown_with_calls_queued_and_running() ? 0 : 1), testing::ExitedWithCode(0),
              "running .*, finished .*, cancelled ");
}

}  // namespace
}  // namespace norva
