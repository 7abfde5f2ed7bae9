#include "tests/windows/standin/session.hpp"

#include <charconv>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <optional>

#include "norva/os/windows/text.hpp"

namespace standin {
namespace {

constexpr UINT run_message = WM_APP + 1;
constexpr const wchar_t* window_class = L"NorvaStandinRuntime";

// The sizing call counts the terminating null and the second does not, so the resize trims it: for
// "abc" n is 4 and the result has length 3. Unset and empty variables both come back empty.
std::wstring environment(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

std::optional<std::string> read_file(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole text has to be digits that fit: "250" gives 250, while "", "-1", "250ms" and an
// overflowing number give nullopt.
std::optional<unsigned> number_of(std::string_view text) {
  unsigned n = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || at != text.data() + text.size()) return std::nullopt;
  return n;
}

// Finds the module by an address inside it, which works for a DLL as well as an executable. The
// reference count is unchanged, so nobody has to free the handle.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

}  // namespace

Record::Record(const std::wstring& path) {
  if (path.empty()) return;
  // Append access without general write access puts each write at the current end of the file, and
  // existing content is kept. If the open fails, file_ stays empty and write does nothing.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) file_.reset(file);
}

void Record::write(const Json& event) {
  if (!file_) return;
  // Invalid UTF-8 is replaced instead of throwing, and the indent of -1 keeps each event on a
  // single line.
  const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  const std::lock_guard lock(mutex_);
  DWORD written = 0;
  WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::optional<RequestFailure> request_failure(std::string_view name) {
  static constexpr std::pair<std::string_view, RequestFailure> names[] = {
      {"get_request", RequestFailure::get_request},
      {"get_uri", RequestFailure::get_uri},
      {"responses", RequestFailure::responses},
      {"put_response", RequestFailure::put_response}};
  for (const auto& [n, failure] : names)
    if (n == name) return failure;
  return std::nullopt;
}

std::optional<int> key_event_kind(std::string_view name) {
  static constexpr std::string_view names[] = {"key_down", "key_up", "system_key_down", "system_key_up"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<int> process_failed_kind(std::string_view name) {
  // The values of COREWEBVIEW2_PROCESS_FAILED_KIND.
  static constexpr std::pair<std::string_view, int> names[] = {
      {"browser_process_exited", 0},      {"render_process_exited", 1},  {"render_process_unresponsive", 2},
      {"frame_render_process_exited", 3}, {"utility_process_exited", 4}, {"gpu_process_exited", 6}};
  for (const auto& [n, kind] : names)
    if (n == name) return kind;
  return std::nullopt;
}

std::optional<BrowserEndOrder> browser_end_order(std::string_view name) {
  static constexpr std::pair<std::string_view, BrowserEndOrder> names[] = {
      {"failed_then_exited", BrowserEndOrder::failed_then_exited},
      {"exited_then_failed", BrowserEndOrder::exited_then_failed},
      {"exited_alone", BrowserEndOrder::exited_alone}};
  for (const auto& [n, order] : names)
    if (n == name) return order;
  return std::nullopt;
}

std::vector<Step> parse_plan(std::string_view text, const std::function<void(std::size_t, std::string)>& bad) {
  struct Form {
    std::string_view name;
    Step::Kind kind;
    std::size_t fields;  // the last one takes the rest of the line, tabs included
  };
  static constexpr Form forms[] = {{"call", Step::call, 3},
                                   {"raw", Step::raw, 2},
                                   {"raw_json", Step::raw_json, 2},
                                   {"request", Step::request, 1},
                                   {"navigate", Step::navigate, 1},
                                   {"wait_replies", Step::wait_replies, 1},
                                   {"new_window", Step::new_window, 1},
                                   {"pause", Step::pause, 1},
                                   {"close", Step::close, 0},
                                   {"late_call", Step::late_call, 2},
                                   {"broken_request", Step::broken_request, 2},
                                   {"dpi", Step::dpi, 1},
                                   {"key", Step::key, 3},
                                   {"menu", Step::menu, 0},
                                   {"process_failed", Step::process_failed, 1},
                                   {"wait_document", Step::wait_document, 1},
                                   {"uninstall", Step::uninstall, 1},
                                   {"browser_end", Step::browser_end, 1},
                                   {"hang", Step::hang, 1}};
  std::vector<Step> steps;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    const auto tab = line.find('\t');
    const std::string_view kind = line.substr(0, tab);
    std::string_view rest = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    const Form* form = nullptr;
    for (const auto& f : forms)
      if (f.name == kind) form = &f;
    if (!form) {
      bad(number, "unknown step `" + std::string(kind) + "`");
      continue;
    }
    Step step{form->kind, {}};
    for (std::size_t i = 0; i < form->fields; ++i) {
      const bool last = i + 1 == form->fields;
      const auto cut = last ? std::string_view::npos : rest.find('\t');
      if (!last && cut == std::string_view::npos) break;
      step.fields.emplace_back(rest.substr(0, cut));
      rest = last ? std::string_view{} : rest.substr(cut + 1);
    }
    if (step.fields.size() != form->fields || (form->fields == 0 && tab != std::string_view::npos)) {
      bad(number, std::string(kind) + " takes " + std::to_string(form->fields) + " fields");
      continue;
    }
    if (step.kind == Step::process_failed && !process_failed_kind(step.fields[0])) {
      bad(number, "no such process failure: " + step.fields[0]);
      continue;
    }
    if (step.kind == Step::browser_end && !browser_end_order(step.fields[0])) {
      bad(number, "no such order of a browser's end: " + step.fields[0]);
      continue;
    }
    if (step.kind == Step::wait_replies || step.kind == Step::pause || step.kind == Step::dpi ||
        step.kind == Step::wait_document || step.kind == Step::hang) {
      if (!number_of(step.fields[0])) {
        bad(number, std::string(kind) + " takes a number");
        continue;
      }
    }
    if (step.kind == Step::key &&
        (!key_event_kind(step.fields[0]) || !number_of(step.fields[1]) || !number_of(step.fields[2]))) {
      bad(number, "key takes a kind, a virtual key and 0 or 1");
      continue;
    }
    if (step.kind == Step::broken_request && !request_failure(step.fields[0])) {
      bad(number, "no such request failure: " + step.fields[0]);
      continue;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::shared_ptr<Dispatcher> Dispatcher::create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = on_message;
  wc.hInstance = this_module();
  wc.lpszClassName = window_class;
  RegisterClassExW(&wc);  // fails harmlessly when an earlier session registered it
  std::shared_ptr<Dispatcher> self(new Dispatcher());
  HWND window = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), nullptr);
  if (!window) return nullptr;
  self->window_.reset(window);
  // The window holds a plain pointer that doesn't keep the dispatcher alive. Messages that arrive
  // during creation find null and get default handling.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  return self;
}

Dispatcher::~Dispatcher() {
  // Cleared while the object still exists, so a late message can't reach shared_from_this on a
  // dispatcher being destroyed.
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

// The task is queued before the message is posted, so the handler finds it. Each message takes one
// task, in first-in order.
void Dispatcher::post(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(window_.get(), run_message, 0, 0);
}

// Runs the task once. SetTimer needs the calling thread to own the window, and raises delays below
// 10 ms to 10.
UINT_PTR Dispatcher::after(UINT ms, std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  const UINT_PTR id = next_timer_++;
  timers_.emplace(id, std::move(task));
  SetTimer(window_.get(), id, ms, nullptr);
  return id;
}

// KillTimer leaves an already queued WM_TIMER in place; erasing the entry makes on_message ignore
// it.
void Dispatcher::cancel(UINT_PTR timer) {
  const std::lock_guard lock(mutex_);
  KillTimer(window_.get(), timer);
  timers_.erase(timer);
}

LRESULT CALLBACK Dispatcher::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* raw = reinterpret_cast<Dispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!raw || (message != run_message && message != WM_TIMER)) return DefWindowProcW(window, message, wparam, lparam);
  // A task may release the last object that keeps the dispatcher: it stays until the task is done.
  const std::shared_ptr<Dispatcher> self = raw->shared_from_this();
  std::function<void()> task;
  {
    const std::lock_guard lock(self->mutex_);
    if (message == run_message) {
      if (self->tasks_.empty()) return 0;
      task = std::move(self->tasks_.front());
      self->tasks_.pop_front();
    } else {
      // Windows timers repeat until killed, so this makes them one-shot.
      KillTimer(window, wparam);
      const auto found = self->timers_.find(wparam);
      if (found == self->timers_.end()) return 0;
      task = std::move(found->second);
      self->timers_.erase(found);
    }
  }
  // The lock is released by now, so the task may itself post, start or cancel timers.
  task();
  return 0;
}

std::shared_ptr<Session> Session::current() {
  static std::mutex mutex;
  static std::weak_ptr<Session> live;
  const std::lock_guard lock(mutex);
  if (auto session = live.lock()) return session;
  auto session = std::make_shared<Session>(environment(L"NORVA_STANDIN_RECORD"));
  session->thread = GetCurrentThreadId();
  session->dispatcher = Dispatcher::create();
  if (!session->dispatcher) return nullptr;
  const auto report = [&](std::size_t line, std::string why) {
    session->record.write({{"event", "plan_error"}, {"line", line}, {"why", std::move(why)}});
  };
  if (const auto path = environment(L"NORVA_STANDIN_PLAN"); !path.empty()) {
    if (const auto text = read_file(path)) session->plan = parse_plan(*text, report);
    else report(0, "cannot read the plan");
  }
  if (const auto delay = norva::windows::narrow(environment(L"NORVA_STANDIN_DELAY")); !delay.empty()) {
    const auto colon = delay.find(':');
    const std::string step = colon == std::string::npos ? "" : delay.substr(0, colon);
    const auto ms = number_of(colon == std::string::npos ? delay : delay.substr(colon + 1));
    if (ms && (step.empty() || step == "environment" || step == "controller" || step == "script"))
      session->delay = Delay{step, *ms};
    else report(0, "NORVA_STANDIN_DELAY is neither <ms> nor <step>:<ms>");
  }
  const auto fail = environment(L"NORVA_STANDIN_FAIL");
  if (fail == L"environment") session->fail = Fail::environment;
  if (fail == L"environment_once") session->fail = Fail::environment_once;
  if (fail == L"controller") session->fail = Fail::controller;
  if (fail == L"script") session->fail = Fail::script;
  if (fail == L"responses") session->fail = Fail::responses;
  live = session;
  return session;
}

void Session::answer(std::string_view step, std::function<void()> task) {
  if (delay && (delay->step.empty() || delay->step == step)) dispatcher->after(delay->ms, std::move(task));
  else dispatcher->post(std::move(task));
}

}  // namespace standin
