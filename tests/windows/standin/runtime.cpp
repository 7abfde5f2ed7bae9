// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the Windows tests. It
// exports the creation function the host calls, records what the host asks of it, and plays a
// plan of page messages and resource requests back at the host. Like the runtime, it calls every
// handler later, from the host's message loop on the thread that called in.
#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "norva/os/windows/com.hpp"
#include "tests/windows/sdk/webview2_sdk.hpp"
#include "tests/windows/standin/session.hpp"

namespace standin {
namespace {

using norva::windows::Com;
using norva::windows::narrow;
using norva::windows::take_string;
using norva::windows::task_string;
using norva::windows::widen;

// Used twice: for the replies that a wait_replies step expects, and in browser_exited() for a new
// web view to take over the rest of the plan.
constexpr UINT reply_timeout_ms = 20000;
constexpr UINT document_timeout_ms = 10000;  // how soon a page must be back after its process failed
constexpr UINT browser_exit_ms = 500;        // between the two reports of a browser's end
constexpr UINT hang_report_ms = 2000;        // between the reports of a hung renderer
// What View::enter() answers once the controller is closed. ERROR_INVALID_STATE is 5023, so the
// value is 0x8007139F.
constexpr HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Several strings the host passes may be null, such as a response's reason and headers; they are
// recorded as empty text.
std::string text_of(LPCWSTR text) { return text ? narrow(text) : std::string(); }

// 40 characters hold the 38 of a braced GUID and its terminator. Should the conversion fail, the
// record gets an empty string.
std::string iid_text(REFIID id) {
  wchar_t text[40];
  return StringFromGUID2(id, text, 40) ? narrow(text) : std::string();
}

// Recorded as an unsigned number: E_FAIL appears as 2147500037 and not as -2147467259.
Json hresult(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

// Hands out a newly made string, which by COM's rule for out parameters is the caller's to free. A
// null result of task_string is reported as out of memory, with the out pointer already null.
HRESULT out_string(LPWSTR* out, const std::string& text) {
  if (!out) return E_POINTER;
  *out = task_string(widen(text));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// T is deduced from both arguments and must come out the same. That is why callers with a bool or
// a literal write out_value<BOOL> or out_value<UINT32> explicitly.
template <class T>
HRESULT out_value(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// `*` stands for any run of characters, as in the runtime's resource filters.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one point of return: star is the last `*` seen, resume the place in the
  // text where its run currently ends. For "a*c" against "abcc" the star first takes nothing, then
  // "b"; the c matches but text is left over, so the run grows to "bc" and the final c completes
  // the match.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a `*` in the pattern is a wildcard even where the
    // text itself has a `*`.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (star != std::string_view::npos) {
      // A mismatch after a star: let the star take one more character and try the rest of the
      // pattern again from there. Returning to the latest star is enough, since whatever an
      // earlier star could take, this one can take too.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match nothing and were skipped above; any other character left in the
  // pattern means the text ended too early.
  return p == pattern.size();
}

// The invoke key in the bridge script: its last 64-hex-digit string literal closing a call.
std::optional<std::string> bridge_key(std::string_view script) {
  // The closing quote, parenthesis and semicolon of a call whose last argument is a string. The
  // position found is that of the quote, so the literal's text ends just before it.
  static constexpr std::string_view tail = "\");";
  std::optional<std::string> key;
  // Goes through all the matches without stopping at the first, and a later one overwrites an
  // earlier one; hence the last suitable literal wins.
  for (auto at = script.find(tail); at != std::string_view::npos; at = script.find(tail, at + 1)) {
    // 64 digits and an opening quote must fit before the closing quote. With the closing quote at
    // 67, the digits are 3 to 66 and the opening quote is at 2. The test for 65 comes first
    // because the subtraction is unsigned and would wrap.
    if (at < 65 || script[at - 65] != '"') continue;
    const auto candidate = script.substr(at - 64, 64);
    // The length is fixed by substr, so what is left to check is that no character falls outside
    // the lower-case hex digits.
    if (candidate.find_first_not_of("0123456789abcdef") == std::string_view::npos) key = std::string(candidate);
  }
  return key;
}

// A document's token, of the shape transport.js makes: 32 lower-case hex digits.
std::string new_token() {
  // Each digit uses the low four bits of one random number, so a token carries 128 bits. Tokens
  // have to differ between documents, because take() tells their answers apart by them.
  static std::random_device random;
  std::string token;
  for (int i = 0; i < 32; ++i) token += "0123456789abcdef"[random() & 15];
  return token;
}

// COM interfaces have no destructor in their vtable; our objects' is virtual, reached from Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// IUnknown for an object implementing I; it answers for I and for the interfaces I derives from.
template <class I, class... Bases>
class Object : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (!out) return E_POINTER;
    // With no Bases the fold over || is false, which leaves IUnknown and I.
    if (IsEqualIID(wanted, IID_IUnknown) || IsEqualIID(wanted, norva::windows::iid_of<I>) ||
        (IsEqualIID(wanted, norva::windows::iid_of<Bases>) || ...)) {
      *out = static_cast<I*>(this);
      // The pointer handed out carries a reference of its own, which the caller must release.
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    // Lets a class put on record that the host asked for an interface it does not have; the base
    // version ignores it.
    missed(wanted);
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ no longer exists after delete this.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Object() = default;
  virtual ~Object() = default;
  virtual void missed(REFIID) {}

 private:
  // Starts at 1, the creator's reference. make() adopts exactly that one; taking a further
  // reference there would leave each object alive for good.
  std::atomic<ULONG> refs_{1};
};

// The way the file creates its COM objects: adopt takes over the reference the constructor leaves,
// so the object is deleted when the last Com or host reference is released.
template <class T, class... A>
Com<T> make(A&&... args) {
  return Com<T>::adopt(new T(std::forward<A>(args)...));
}

// Needed early because Browser refers to views weakly while View owns its Browser.
struct View;

// The browser process of one environment: the web views it serves, and who hears that it exited.
struct Browser {
  // A plain pointer without a reference, since the Environment owns the Browser and a counted one
  // would close a cycle. The Environment sets it in its constructor and clears it in its
  // destructor; the exit report tests it for null.
  ICoreWebView2Environment* environment = nullptr;  // while it lives
  // Weak, because each View holds the Browser strongly. Entries of views that are gone stay in the
  // list, so readers go through lock() and skip the empty ones.
  std::vector<std::weak_ptr<View>> views;
  // The number is the registration token, by which remove_BrowserProcessExited finds the entry.
  std::vector<std::pair<std::int64_t, Com<ICoreWebView2BrowserProcessExitedEventHandler>>> exit_handlers;
};

// What a controller, its web view and their settings share.
struct View {
  // Held through shared_ptr by the controller, the web view, its settings and most event argument
  // objects. An argument object that the host keeps can therefore still check thread and state
  // after the controller has been destroyed.
  std::shared_ptr<Session> session;
  std::shared_ptr<Browser> browser;
  HWND parent = nullptr;
  // Set by Controller::end() and not reset afterwards. Posted tasks look at it again when they
  // run, because the view may have closed since they were posted.
  bool closed = false;
  // Offers a key step to the controller's AcceleratorKeyPressed handlers, while the controller lives.
  std::function<void(const Step&)> press_key;
  // The browser process ended: raises ProcessFailed of that kind on the web view (when `tell`), then
  // closes it. Set by the controller, as is `hold`, a reference to it.
  std::function<void(bool tell)> fail;
  // These three functions capture the controller's bare pointer and are emptied by its destructor.
  // Callers must test them first: an empty one means that the controller is gone.
  std::function<Com<IUnknown>()> hold;

  void write(const Json& event) const { session->record.write(event); }
  // The task keeps the session, and so the window that runs it, until it has run.
  void post(std::function<void()> task) const {
    // The wrapper exists to carry `keep`. The task runs later from the message loop, so whatever
    // it uses must be captured by value or by reference count.
    session->dispatcher->post([keep = session, task = std::move(task)] { task(); });
  }
  // The same for the answer of a creation step, which may be held back.
  void answer(const char* step, std::function<void()> task) const {
    session->answer(step, [keep = session, task = std::move(task)] { task(); });
  }

  // Whether a call may go on: the runtime answers only its UI thread, and nothing once closed.
  HRESULT enter(const char* method, bool while_closed = false) const {
    // Each guarded method starts with `if (const HRESULT hr = enter(...)) return hr;`. S_OK is 0
    // and lets the call go on; both refusals are non-zero and are recorded with the method's name,
    // so a test can see a call the host should not have made.
    if (GetCurrentThreadId() != session->thread) {
      write({{"event", "wrong_thread"}, {"method", method}});
      return RPC_E_WRONG_THREAD;
    }
    // while_closed is passed for calls that are still legitimate after the end: removing a
    // handler, closing again and reading the arguments of an event whose handler closed the view.
    if (closed && !while_closed) {
      write({{"event", "after_close"}, {"method", method}});
      return invalid_state;
    }
    return S_OK;
  }
};

// The handlers registered for each event of one object, by name.
class Events {
 public:
  // Used by both the web view and the controller. The name under which a handler is added must be
  // the one under which it is raised; nothing but the text ties the two together.
  explicit Events(std::shared_ptr<View> view) : view_(std::move(view)) {}

  // Refuses before it changes anything: on a wrong thread, a closed view, a null handler or a null
  // token the list and the token stay as they were.
  HRESULT add(const char* name, IUnknown* handler, EventRegistrationToken* token) {
    if (const HRESULT hr = view_->enter(name)) return hr;
    if (!handler) return E_INVALIDARG;
    if (!token) return E_POINTER;
    // The counter is shared by all Events objects, so a token from the controller cannot match an
    // entry of the web view. It starts at 1, which leaves a zero-initialized token matching
    // nothing.
    token->value = next_token_++;
    entries_.push_back({name, token->value, Com<IUnknown>::ref(handler)});
    view_->write({{"event", "handler"}, {"name", name}});
    return S_OK;
  }

  HRESULT remove(const char* name, EventRegistrationToken token) {
    if (const HRESULT hr = view_->enter(name, /*while_closed=*/true)) return hr;
    // Name and token must both fit. An unknown token removes nothing and still gets S_OK, and the
    // removal is recorded either way.
    std::erase_if(entries_, [&](const Entry& e) { return e.name == name && e.token == token.value; });
    view_->write({{"event", "handler_removed"}, {"name", name}});
    return S_OK;
  }

  // A copy: a handler may add or remove handlers while it runs.
  template <class H>
  std::vector<Com<H>> of(std::string_view name) const {
    // The copies hold references, so a handler that is removed during the loop stays alive until
    // the loop has finished with it.
    std::vector<Com<H>> out;
    // The cast back from IUnknown is right only if H is the type with which that event's add
    // method was declared, because entries do not store their type.
    for (const auto& e : entries_)
      if (e.name == name) out.push_back(Com<H>::ref(static_cast<H*>(e.handler.get())));
    return out;
  }

  // Lets the new_window step record whether the host listens for the event, without calling a
  // handler.
  bool any(std::string_view name) const {
    for (const auto& e : entries_)
      if (e.name == name) return true;
    return false;
  }

  // Drops the references, and with them whatever the host's handlers captured.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string name;
    std::int64_t token;
    // Counted, so the host may release its own reference right after registering.
    Com<IUnknown> handler;  // registered as the event's own handler type
  };
  std::shared_ptr<View> view_;
  std::vector<Entry> entries_;
  inline static std::int64_t next_token_ = 1;
};

// One instance per web view, handed out by each get_Settings call, so a change made through one
// pointer is seen through the others. Most values are merely stored and recorded; web messages
// being off has an effect in WebView::message().
class Settings final : public Object<ICoreWebView2Settings> {
 public:
  explicit Settings(std::shared_ptr<View> view) : view_(std::move(view)) {}

  // Read by the web view itself, so it skips the thread and closed checks that the COM getter
  // makes.
  bool web_messages() const { return web_message_; }

  // Getters give enter() the method's full name; setters give the property's name, which is also
  // the name in the "setting" event that tests look for.
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* v) override { return get("get_IsScriptEnabled", v, script_); }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override { return put("IsScriptEnabled", script_, v); }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* v) override {
    return get("get_IsWebMessageEnabled", v, web_message_);
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override {
    return put("IsWebMessageEnabled", web_message_, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) override {
    return get("get_AreDefaultScriptDialogsEnabled", v, dialogs_);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return put("AreDefaultScriptDialogsEnabled", dialogs_, v);
  }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) override {
    return get("get_IsStatusBarEnabled", v, status_bar_);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    return put("IsStatusBarEnabled", status_bar_, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) override {
    return get("get_AreDevToolsEnabled", v, dev_tools_);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return put("AreDevToolsEnabled", dev_tools_, v); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) override {
    return get("get_AreDefaultContextMenusEnabled", v, context_menus_);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return put("AreDefaultContextMenusEnabled", context_menus_, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* v) override {
    return get("get_AreHostObjectsAllowed", v, host_objects_);
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override {
    return put("AreHostObjectsAllowed", host_objects_, v);
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) override {
    return get("get_IsZoomControlEnabled", v, zoom_control_);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override {
    return put("IsZoomControlEnabled", zoom_control_, v);
  }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* v) override {
    return get("get_IsBuiltInErrorPageEnabled", v, error_page_);
  }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL v) override {
    return put("IsBuiltInErrorPageEnabled", error_page_, v);
  }

 private:
  void missed(REFIID wanted) override {
    view_->write({{"event", "no_interface"}, {"object", "settings"}, {"iid", iid_text(wanted)}});
  }
  HRESULT get(const char* method, BOOL* out, BOOL value) const {
    if (const HRESULT hr = view_->enter(method)) return hr;
    return out_value(out, value);
  }
  // The value is stored as the host passed it but recorded as true or false, because any non-zero
  // BOOL counts as true.
  HRESULT put(const char* name, BOOL& slot, BOOL value) {
    if (const HRESULT hr = view_->enter(name)) return hr;
    slot = value;
    view_->write({{"event", "setting"}, {"name", name}, {"value", value != FALSE}});
    return S_OK;
  }

  std::shared_ptr<View> view_;
  // The runtime's defaults: everything on.
  BOOL script_ = TRUE, web_message_ = TRUE, dialogs_ = TRUE, status_bar_ = TRUE, dev_tools_ = TRUE,
       context_menus_ = TRUE, host_objects_ = TRUE, zoom_control_ = TRUE, error_page_ = TRUE;
};

// Holds its own copies of the message, so the host may keep it beyond the handler call.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // `text` is empty when the page posted something other than a string.
  MessageArgs(std::shared_ptr<View> view, std::string source, std::string json, std::optional<std::string> text)
      : view_(std::move(view)), source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}

  // Passes while_closed, as the other argument objects do: a handler may close the controller and
  // then go on reading its arguments.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    if (const HRESULT hr = view_->enter("message.get_Source", true)) return hr;
    return out_string(out, source_);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    if (const HRESULT hr = view_->enter("message.get_WebMessageAsJson", true)) return hr;
    return out_string(out, json_);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    if (const HRESULT hr = view_->enter("message.TryGetWebMessageAsString", true)) return hr;
    // An absent text is not an empty one: a page that posts "" has posted a string and gets S_OK.
    // The out pointer is set to null on failure so that the host does not free a stale value.
    if (!text_) {
      if (out) *out = nullptr;
      return E_INVALIDARG;  // as the runtime answers for a message that is not a string
    }
    return out_string(out, *text_);
  }

 private:
  std::shared_ptr<View> view_;
  std::string source_, json_;
  std::optional<std::string> text_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  Request(std::shared_ptr<View> view, std::string uri, std::optional<RequestFailure> failure)
      : view_(std::move(view)), uri_(std::move(uri)), failure_(failure) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    if (const HRESULT hr = view_->enter("request.get_Uri", true)) return hr;
    // An absent failure compares unequal to each enumerator, so ordinary requests pass through.
    // The other kinds take effect in RequestArgs and in the environment's
    // CreateWebResourceResponse.
    if (failure_ == RequestFailure::get_uri) return E_OUTOFMEMORY;
    return out_string(out, uri_);
  }
  // The host reads only the address; the rest answers as a GET without a body would.
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return out_string(out, "GET"); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  // A null stream with S_OK, meaning that the request has no body.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override { return out_value<IStream*>(out, nullptr); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

 private:
  std::shared_ptr<View> view_;
  std::string uri_;
  std::optional<RequestFailure> failure_;
};

// What the host passed to CreateWebResourceResponse. The stream is kept by reference and read in
// WebView::request(), after the handlers have returned.
struct ResponseData {
  int status = 0;
  std::string reason, headers;
  Com<IStream> content;
};

// How the stand-in knows a response it made: an interface of its own, which no host object answers.
struct StandinResponse : ICoreWebView2WebResourceResponse {
  // RequestArgs::put_Response asks a response for this IID. An object of another implementation
  // refuses it, which is how a foreign response is recognized without trusting a cast.
  static constexpr IID iid{0x5a4d2f0e, 0x8b61, 0x4c3e, {0x9d, 0x27, 0x6e, 0x13, 0xc4, 0x80, 0x2b, 0x95}};
  // Comes after the inherited methods in the vtable, so the object still works for callers that
  // know just the WebView2 interface.
  virtual const ResponseData& data() const = 0;
};

// Lists the public interface as a base so that QueryInterface answers for it as well as for
// StandinResponse.
class Response final : public Object<StandinResponse, ICoreWebView2WebResourceResponse> {
 public:
  explicit Response(ResponseData data) : data_(std::move(data)) {}
  const ResponseData& data() const override { return data_; }
  // The host only hands its responses back; what it made them with is read from data().
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override { return out_value(out, data_.status); }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override { return out_string(out, data_.reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

 private:
  ResponseData data_;
};

// Carries one request to the handlers and brings the response back. WebView::request() makes it,
// passes it to each handler in turn and then reads response().
class RequestArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  RequestArgs(std::shared_ptr<View> view, Com<Request> request, std::optional<RequestFailure> failure)
      : view_(std::move(view)), request_(std::move(request)), failure_(failure) {}

  // Empty when no handler put a response; after several puts, the last one accepted.
  const Com<StandinResponse>& response() const { return response_; }

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    if (const HRESULT hr = view_->enter("request_args.get_Request", true)) return hr;
    if (!out) return E_POINTER;
    // A failure that the plan asked for: the handler gets no request at all, with the out pointer
    // cleared as for any failed call.
    if (failure_ == RequestFailure::get_request) {
      *out = nullptr;
      return E_OUTOFMEMORY;
    }
    // The reference belongs to the caller; this object keeps its own in request_.
    request_->AddRef();
    *out = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    if (const HRESULT hr = view_->enter("request_args.get_Response", true)) return hr;
    if (!out) return E_POINTER;
    // Without a response the answer is a null pointer and S_OK, so there is nothing to add a
    // reference to.
    if (response_) response_->AddRef();
    *out = response_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    if (const HRESULT hr = view_->enter("request_args.put_Response", true)) return hr;
    // Fails before response_ is touched, so a refused response leaves the request as if the host
    // had not answered it.
    if (failure_ == RequestFailure::put_response) return E_OUTOFMEMORY;
    // Asks for the private interface by QueryInterface. The check below exempts a null response,
    // which is not a foreign object.
    auto ours = Com<ICoreWebView2WebResourceResponse>::ref(response).as<StandinResponse>();
    if (response && !ours) {
      view_->write({{"event", "foreign_response"}});
      return E_INVALIDARG;
    }
    response_ = std::move(ours);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    return out_value(out, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }

 private:
  std::shared_ptr<View> view_;
  Com<Request> request_;
  std::optional<RequestFailure> failure_;
  Com<StandinResponse> response_;
};

// The arguments of ContentLoading, which the host does not read.
class ContentLoadingArgs final : public Object<ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(bool error_page) : error_page_(error_page) {}
  // Guards nothing with enter(): this object has no View, and its two answers are fixed when it is
  // made.
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* out) override { return out_value<BOOL>(out, error_page_); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return out_value<UINT64>(out, 1); }

 private:
  BOOL error_page_;
};

// A key as the runtime reports it: the fields of the key message's LPARAM, and what the host decided.
class KeyArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  // Derives the whole key status from the kind, the virtual key and whether the key repeats, as
  // the plan's key step gives them.
  KeyArgs(std::shared_ptr<View> view, COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool repeat)
      : view_(std::move(view)), kind_(kind), key_(key) {
    const bool up = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    // Relies on the order of the enumeration: key down 0, key up 1, system key down 2, system key
    // up 3. So >= covers the two system kinds, the ones sent while Alt is held.
    const bool system = kind >= COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    // In field order: repeat count, scan code, extended key, menu key down, was down, released. A
    // key that is being released was down before, hence `repeat || up`.
    status_ = {1, MapVirtualKeyW(key, MAPVK_VK_TO_VSC), FALSE, system, repeat || up, up};
  }

  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override { return give(out, kind_); }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override { return give(out, key_); }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* out) override {
    // Packs the status as a key message does: repeat count from bit 0, scan code from bit 16, Alt
    // at 29, previous state at 30, release at 31. The release of a key with scan code 0x1E gives
    // 0xC01E0001. The extended bit is left out because the constructor sets it to FALSE.
    const auto bits = status_.RepeatCount | (status_.ScanCode << 16) | (status_.IsMenuKeyDown ? 1u << 29 : 0u) |
                      (status_.WasKeyDown ? 1u << 30 : 0u) | (status_.IsKeyReleased ? 1u << 31 : 0u);
    return give(out, static_cast<INT>(bits));
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* out) override {
    return give(out, status_);
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give(out, handled_); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    if (const HRESULT hr = view_->enter("key.put_Handled", true)) return hr;
    // Kept for the handlers that follow and for press_key(), which records the final decision. A
    // later handler can overwrite an earlier one's answer.
    handled_ = handled;
    return S_OK;
  }

  [[nodiscard]] bool handled() const { return handled_ != FALSE; }

 private:
  template <class T>
  HRESULT give(T* out, T value) const {
    // One name for all the getters of this object, so a refused read is recorded as "key.get"
    // whichever field was asked for.
    if (const HRESULT hr = view_->enter("key.get", true)) return hr;
    return out_value(out, value);
  }

  std::shared_ptr<View> view_;
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status_{};
  BOOL handled_ = FALSE;
};

// A frame as the runtime describes one.
class FrameInfo final : public Object<ICoreWebView2FrameInfo> {
 public:
  FrameInfo(std::string name, std::string source) : name_(std::move(name)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return out_string(out, name_); }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return out_string(out, source_); }

 private:
  std::string name_, source_;
};

// Owns a copy of the list, so it keeps working after the collection it came from has been
// released.
class FrameInfoIterator final : public Object<ICoreWebView2FrameInfoCollectionIterator> {
 public:
  explicit FrameInfoIterator(std::vector<Com<FrameInfo>> frames) : frames_(std::move(frames)) {}
  // The iterator stands on the first frame from the start, so a caller asks HasCurrent before the
  // first MoveNext. For an empty list it is FALSE at once.
  HRESULT STDMETHODCALLTYPE get_HasCurrent(BOOL* out) override { return out_value<BOOL>(out, at_ < frames_.size()); }
  HRESULT STDMETHODCALLTYPE GetCurrent(ICoreWebView2FrameInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Past the last frame there is nothing to hand out: the caller gets null and an error, not the
    // last frame again.
    if (at_ >= frames_.size()) return E_INVALIDARG;
    frames_[at_]->AddRef();
    *out = frames_[at_].get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* out) override {
    // Stops at the end and stays there. With one frame, the first MoveNext answers FALSE, and so
    // does each one after it.
    if (at_ < frames_.size()) ++at_;
    return out_value<BOOL>(out, at_ < frames_.size());
  }

 private:
  std::vector<Com<FrameInfo>> frames_;
  std::size_t at_ = 0;
};

class FrameInfos final : public Object<ICoreWebView2FrameInfoCollection> {
 public:
  explicit FrameInfos(std::vector<Com<FrameInfo>> frames) : frames_(std::move(frames)) {}
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2FrameInfoCollectionIterator** out) override {
    if (!out) return E_POINTER;
    // A new iterator for each call, so two callers walk the frames independently, both from the
    // beginning.
    const auto iterator = make<FrameInfoIterator>(frames_);
    // The local Com releases its own reference when the function returns. Without this one the
    // caller would receive a pointer to a deleted object.
    iterator->AddRef();  // the caller's
    *out = iterator.get();
    return S_OK;
  }

 private:
  std::vector<Com<FrameInfo>> frames_;
};

// What the runtime says of a failure, as ICoreWebView2ProcessFailedEventArgs2 gives it: for a
// renderer the frames it showed (a frame's alone for a frame's renderer), for the others none.
class ProcessFailedArgs final
    : public Object<ICoreWebView2ProcessFailedEventArgs2, ICoreWebView2ProcessFailedEventArgs> {
 public:
  // Fixes all answers at construction from the kind alone; page is the address shown when the
  // process failed and is used for the renderer of the main frame.
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind, const std::string& page) : kind_(kind) {
    switch (kind) {
      case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // 0xC0000005 is Windows' status code for an access violation. ExitCode is a signed int, so
        // the host reads it as -1073741819.
        reason_ = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, exit_code_ = static_cast<int>(0xC0000005),
        description_ = "";
        break;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        reason_ = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, exit_code_ = static_cast<int>(0xC0000005);
        // The main frame has no name, so its entry is told by its address.
        frames_.push_back(make<FrameInfo>("", page));
        break;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        reason_ = COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE,
        exit_code_ = 1;  // STILL_ACTIVE is 259; the docs say 1
        frames_.push_back(make<FrameInfo>("", page));
        break;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
        reason_ = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, exit_code_ = static_cast<int>(0xC0000005);
        // A frame of another site, with a name and an address that differ from the page's, so that
        // a mix-up of the two would show.
        frames_.push_back(make<FrameInfo>("editor", "https://frames.example/editor"));
        break;
      default:
        // The remaining kinds crash without a frame list. The utility process alone gets a
        // non-empty description.
        reason_ = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, exit_code_ = static_cast<int>(0xC0000005);
        description_ = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED ? "Network Service" : "";
    }
  }
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    return out_value(out, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* out) override {
    return out_value(out, reason_);
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* out) override { return out_value(out, exit_code_); }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* out) override { return out_string(out, description_); }
  HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** out) override {
    if (!out) return E_POINTER;
    const auto frames = make<FrameInfos>(frames_);
    frames->AddRef();  // the caller's
    *out = frames.get();
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_{};
  int exit_code_ = 0;
  std::string description_;
  std::vector<Com<FrameInfo>> frames_;
};

// The arguments of BrowserProcessExited, which the host does not read: the process failed.
class BrowserExitedArgs final : public Object<ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) override {
    return out_value(out, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* out) override { return out_value<UINT32>(out, 1); }
};

// Plays the browser end of one web view: it records the host's calls, answers them later through
// View, and runs the plan once the host navigates. The plan either schedules its next step itself
// or waits until a reply, a document or a timer schedules it. The members need no lock, because
// guarded calls and tasks run on the session's one UI thread.
class WebView final : public Object<ICoreWebView2> {
 public:
  // The settings object exists from the start and lives as long as the web view.
  explicit WebView(std::shared_ptr<View> view) : view_(view), settings_(make<Settings>(view)), events_(view) {}

  // Also called for the browser process and for a hang, in which case it just tells the handlers.
  // One argument object serves them all.
  void raise_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const auto args = make<ProcessFailedArgs>(kind, source_);
    for (const auto& h : events_.of<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed"))
      check("ProcessFailed", h->Invoke(this, args.get()));
    // The runtime starts a new renderer for the page and shows its error page there.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
      view_->post([self = Com<WebView>::ref(this)] {
        // Checked when the task runs: a handler may have closed the view in reply to the failure.
        // The error page is a new document, with a new number and token, at the same address.
        if (!self->view_->closed) self->content_loading(self->source_, /*error_page=*/true);
      });
  }

  // The controller closed: handlers go (they may hold the host's objects), the plan stops.
  void shut() {
    // Clearing the handlers also breaks the cycle in which a handler holds a host object that
    // holds this web view.
    events_.clear();
    // The waiting timer's task holds a reference to this web view, so cancelling it lets the
    // object go without waiting for the time to pass.
    if (timeout_) view_->session->dispatcher->cancel(*timeout_);
    timeout_.reset();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    if (const HRESULT hr = view_->enter("get_Settings")) return hr;
    if (!out) return E_POINTER;
    settings_->AddRef();
    *out = settings_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    if (const HRESULT hr = view_->enter("get_Source")) return hr;
    return out_string(out, source_);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // The call returns before the navigation happens, so the host cannot rely on ContentLoading
    // having been raised when Navigate comes back.
    if (const HRESULT hr = view_->enter("Navigate")) return hr;
    if (!uri) return E_INVALIDARG;
    const std::string target = narrow(uri);
    view_->write({{"event", "navigate"}, {"uri", target}});
    // Captures the converted address, since the host's string need not outlive the call, and a
    // reference that keeps the web view alive until the task runs.
    view_->post([self = Com<WebView>::ref(this), target] {
      if (self->view_->closed) return;
      // The document must exist before the plan starts, because a call step takes its token and
      // call number from it.
      self->content_loading(target);
      // Does nothing if the session's plan has been taken already, so a second Navigate makes a
      // new document without restarting the plan.
      self->start_plan();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    if (const HRESULT hr = view_->enter("NavigateToString")) return hr;
    // Records the text and stops there: no document is made and no plan starts.
    view_->write({{"event", "navigate_to_string"}, {"html", text_of(html)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* t) override {
    // The add and remove pairs of this class store or erase a handler under its event's name. Of
    // those events, ContentLoading, ProcessFailed, WebMessageReceived and WebResourceRequested are
    // raised here; the others accept handlers without calling them.
    return events_.add("NavigationStarting", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override {
    return events_.remove("NavigationStarting", t);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                               EventRegistrationToken* t) override {
    return events_.add("ContentLoading", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken t) override {
    return events_.remove("ContentLoading", t);
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* h,
                                              EventRegistrationToken* t) override {
    return events_.add("SourceChanged", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken t) override {
    return events_.remove("SourceChanged", t);
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* h,
                                               EventRegistrationToken* t) override {
    return events_.add("HistoryChanged", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken t) override {
    return events_.remove("HistoryChanged", t);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* t) override {
    return events_.add("NavigationCompleted", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override {
    return events_.remove("NavigationCompleted", t);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                        EventRegistrationToken* t) override {
    return events_.add("FrameNavigationStarting", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken t) override {
    return events_.remove("FrameNavigationStarting", t);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                         EventRegistrationToken* t) override {
    return events_.add("FrameNavigationCompleted", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken t) override {
    return events_.remove("FrameNavigationCompleted", t);
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* h,
                                                    EventRegistrationToken* t) override {
    return events_.add("ScriptDialogOpening", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken t) override {
    return events_.remove("ScriptDialogOpening", t);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* t) override {
    return events_.add("PermissionRequested", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) override {
    return events_.remove("PermissionRequested", t);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* t) override {
    return events_.add("ProcessFailed", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override {
    return events_.remove("ProcessFailed", t);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (const HRESULT hr = view_->enter("AddScriptToExecuteOnDocumentCreated")) return hr;
    if (!script) return E_INVALIDARG;
    // Counts scripts from 0 in the order they are added; the index also makes up the id that the
    // host receives.
    const std::size_t index = scripts_++;
    const std::string text = narrow(script);
    view_->write({{"event", "script"}, {"index", index}, {"text", text}});
    // The key is taken from the first script alone. The host therefore has to add its bridge
    // script before any other, or the calls forged later carry an empty key.
    if (index == 0) {
      key_ = bridge_key(text);
      if (!key_) view_->write({{"event", "no_key"}});
    }
    // A null handler is accepted: the script counts as added and nobody is told.
    if (handler) {
      // The id is captured by value below, so the pointer passed to Invoke stays valid throughout
      // the call.
      const std::wstring id = L"standin-script-" + std::to_wstring(index);
      // A failure the session asks for reaches the host through the handler, with a null id, while
      // the method itself still returns S_OK.
      const HRESULT outcome = view_->session->fail == Session::Fail::script ? E_FAIL : S_OK;
      view_->answer("script", [h = Com<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::ref(handler),
                               id, outcome] { h->Invoke(outcome, SUCCEEDED(outcome) ? id.c_str() : nullptr); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    if (const HRESULT hr = view_->enter("RemoveScriptToExecuteOnDocumentCreated")) return hr;
    view_->write({{"event", "script_removed"}, {"id", text_of(id)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (const HRESULT hr = view_->enter("ExecuteScript")) return hr;
    if (!script) return E_INVALIDARG;
    // The script is recorded and not run. A handler is told of success later, with the JSON text
    // null as the result.
    view_->write({{"event", "execute"}, {"text", narrow(script)}});
    if (handler)
      view_->post([h = Com<ICoreWebView2ExecuteScriptCompletedHandler>::ref(handler)] { h->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return not_implemented("CapturePreview");
  }
  // A new document at the current address, as after any navigation.
  HRESULT STDMETHODCALLTYPE Reload() override {
    // noted() checks thread and state and records the call. The new document follows from the
    // message loop, as with Navigate, but the plan is not touched.
    if (const HRESULT hr = noted("Reload")) return hr;
    view_->post([self = Com<WebView>::ref(this)] {
      if (!self->view_->closed) self->content_loading(self->source_);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (const HRESULT hr = view_->enter("PostWebMessageAsJson")) return hr;
    if (!json) return E_INVALIDARG;
    view_->write({{"event", "reply_json"}, {"text", narrow(json)}});
    // Counts toward wait_replies as a string reply does, but is not compared with the open calls.
    replied();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    if (const HRESULT hr = view_->enter("PostWebMessageAsString")) return hr;
    if (!text) return E_INVALIDARG;
    view_->write({{"event", "reply"}, {"text", narrow(text)}});
    // Settles the matching open call before the reply is counted. replied() posts the next step
    // rather than running it, so the host's call returns before the plan goes on.
    take(narrow(text));
    replied();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return events_.add("WebMessageReceived", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override {
    return events_.remove("WebMessageReceived", t);
  }
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return not_implemented("CallDevToolsProtocolMethod");
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    if (const HRESULT hr = view_->enter("get_BrowserProcessId")) return hr;
    // This DLL runs inside the host's process and starts none of its own, so the id is that of the
    // host.
    return out_value<UINT32>(id, GetCurrentProcessId());
  }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override {
    if (const HRESULT hr = view_->enter("get_CanGoBack")) return hr;
    return out_value<BOOL>(value, FALSE);
  }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override {
    if (const HRESULT hr = view_->enter("get_CanGoForward")) return hr;
    return out_value<BOOL>(value, FALSE);
  }
  HRESULT STDMETHODCALLTYPE GoBack() override { return noted("GoBack"); }
  HRESULT STDMETHODCALLTYPE GoForward() override { return noted("GoForward"); }
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver** receiver) override {
    // Cleared before the refusal, so that a host which ignores the error does not use an
    // uninitialized pointer.
    if (receiver) *receiver = nullptr;
    return not_implemented("GetDevToolsProtocolEventReceiver");
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return noted("Stop"); }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return events_.add("NewWindowRequested", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override {
    return events_.remove("NewWindowRequested", t);
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* h,
                                                     EventRegistrationToken* t) override {
    return events_.add("DocumentTitleChanged", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken t) override {
    return events_.remove("DocumentTitleChanged", t);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    if (const HRESULT hr = view_->enter("get_DocumentTitle")) return hr;
    return out_string(title, "");
  }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
    return not_implemented("AddHostObjectToScript");
  }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
    return not_implemented("RemoveHostObjectFromScript");
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return not_implemented("OpenDevToolsWindow"); }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* h, EventRegistrationToken* t) override {
    return events_.add("ContainsFullScreenElementChanged", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken t) override {
    return events_.remove("ContainsFullScreenElementChanged", t);
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
    if (const HRESULT hr = view_->enter("get_ContainsFullScreenElement")) return hr;
    return out_value<BOOL>(value, FALSE);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override {
    return events_.add("WebResourceRequested", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override {
    return events_.remove("WebResourceRequested", t);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (const HRESULT hr = view_->enter("AddWebResourceRequestedFilter")) return hr;
    if (!uri) return E_INVALIDARG;
    // Filters add up; request() lets a request through to the handlers if any one of them matches.
    // The context is recorded and takes no part in the matching.
    filters_.push_back(narrow(uri));
    view_->write({{"event", "filter"}, {"uri", filters_.back()}, {"context", static_cast<int>(context)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return not_implemented("RemoveWebResourceRequestedFilter");
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override {
    return events_.add("WindowCloseRequested", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken t) override {
    return events_.remove("WindowCloseRequested", t);
  }

 private:
  void missed(REFIID wanted) override {
    view_->write({{"event", "no_interface"}, {"object", "web_view"}, {"iid", iid_text(wanted)}});
  }
  // For methods that succeed without further effect here; not_implemented() is its counterpart for
  // those that answer E_NOTIMPL. The two write different events, so a test can tell an expected
  // call from an unsupported one.
  HRESULT noted(const char* method) {
    if (const HRESULT hr = view_->enter(method)) return hr;
    view_->write({{"event", "method"}, {"name", method}});
    return S_OK;
  }
  HRESULT not_implemented(const char* method) {
    if (const HRESULT hr = view_->enter(method)) return hr;
    view_->write({{"event", "not_implemented"}, {"name", method}});
    return E_NOTIMPL;
  }

  // A new top-level document.
  void content_loading(const std::string& uri, bool error_page = false) {
    // Callers may pass source_ itself, as Reload does; assigning a string to itself leaves it
    // unchanged, so uri stays valid for the lines below.
    source_ = uri;
    // Just one earlier document is kept. It has its own open calls and call counter, from which a
    // late_call step forges its message.
    previous_ = std::move(document_);
    // Call ids begin again at 1 in each document. An answer meant for the old page can thus have
    // the id of a call that is open in the new one, and the token is what tells them apart.
    document_ = Document{++documents_, uri, new_token(), 1, {}};
    hang_until_.reset();  // a new document has a renderer that answers
    // Written before the handlers run, so that whatever the host does about the new document
    // appears after it in the record.
    view_->write({{"event", "document"},
                  {"uri", uri},
                  {"number", document_->number},
                  {"token", document_->token},
                  {"error_page", error_page}});
    const auto args = make<ContentLoadingArgs>(error_page);
    for (const auto& h : events_.of<ICoreWebView2ContentLoadingEventHandler>("ContentLoading"))
      check("ContentLoading", h->Invoke(this, args.get()));
    // Continues a plan that waits for a document. The wish and its timer are removed first, so the
    // timeout cannot schedule the same plan a second time.
    if (document_wanted_ && documents_ >= *document_wanted_) {
      document_wanted_.reset();
      if (timeout_) view_->session->dispatcher->cancel(*timeout_);
      timeout_.reset();
      schedule();
    }
  }

  // A failing handler is recorded and has no other effect: the remaining handlers are still called
  // and the plan goes on.
  void check(const char* event, HRESULT hr) const {
    if (FAILED(hr)) view_->write({{"event", "handler_error"}, {"name", event}, {"hresult", hresult(hr)}});
  }

  // --- The plan: steps run one by one from the message loop, once the host has navigated.

  void start_plan() {
    Session& session = *view_->session;
    // The flag belongs to the session, so among several web views one plays the plan.
    // browser_exited() clears it to let the next web view take over.
    if (session.plan_taken) return;
    session.plan_taken = true;
    // A copy, because browser_exited() later replaces the session's plan with the steps that are
    // left.
    plan_ = session.plan;
    schedule();
  }

  void schedule() {
    // Each step comes from a new turn of the message loop, which lets the host handle its own
    // messages in between and keeps the stack from growing with the plan. The captured reference
    // keeps the web view alive until then.
    view_->post([self = Com<WebView>::ref(this)] { self->step(); });
  }

  void step() {
    // next_step_ tells three states apart. In a plan of three steps, 0 to 2 are steps to run, 3
    // means that all have run, and 4 that nothing is left to do. Moving on to 4 makes "plan_done"
    // appear once.
    if (next_step_ == plan_.size()) {
      ++next_step_;
      view_->write({{"event", "plan_done"}});
      return;
    }
    if (next_step_ > plan_.size()) return;
    // Looked at before each step. The number of steps that were not run is recorded, and the index
    // moves past the end so that this too is written once.
    if (view_->closed) {
      view_->write({{"event", "plan_stopped"}, {"remaining", plan_.size() - next_step_}});
      next_step_ = plan_.size() + 1;
      return;
    }
    // The index advances before the step runs, so whatever continues the plan later, even another
    // web view through browser_exited(), begins with the following step.
    const Step& s = plan_[next_step_++];
    // A case that breaks reaches schedule() at the end. A case that returns has arranged for
    // something else to continue the plan; returning without that would stop it silently.
    switch (s.kind) {
      case Step::call: {
        // Forged before a held message is sent, so the new call is recorded and open first.
        const std::string envelope = forge(*document_, s.fields[0], s.fields[1], s.fields[2], false);
        // A late call is delivered immediately before the next call of the current document. The
        // host thus sees a message of the old page after the new page has loaded.
        if (held_) {
          const auto [source, late] = std::move(*held_);
          // Emptied before the message goes out, so the late call cannot be delivered twice.
          held_.reset();
          // A string message has two forms: the JSON text, in which the string is quoted, and the
          // string itself.
          message(source, dump(Json(late)), late);
        }
        message(s.fields[0], dump(Json(envelope)), envelope);
        break;
      }
      case Step::late_call:
        // Without an earlier document there is no page that could be late. The plan records the
        // mistake and goes on.
        if (!previous_) {
          view_->write({{"event", "plan_error"}, {"why", "a late call needs a previous document"}});
          break;
        }
        // Takes its id and token from the old document. Nothing is sent yet: the message waits for
        // the next call step, and a second late call before that replaces it.
        held_.emplace(previous_->source, forge(*previous_, previous_->source, s.fields[0], s.fields[1], true));
        break;
      case Step::raw: {
        // The text goes out as the plan wrote it, apart from the marks. It is not registered as an
        // open call, so a reply to it does not settle one.
        const std::string text = with_marks(s.fields[1]);
        view_->write({{"event", "raw"}, {"source", s.fields[0]}});
        message(s.fields[0], dump(Json(text)), text);
        break;
      }
      case Step::raw_json:
        view_->write({{"event", "raw_json"}, {"source", s.fields[0]}});
        // No string form is given, so the host's TryGetWebMessageAsString fails for this message
        // while the JSON form can be read.
        message(s.fields[0], with_marks(s.fields[1]), std::nullopt);
        break;
      case Step::request: request(s.fields[0], std::nullopt); break;
      case Step::broken_request:
        view_->write({{"event", "broken_request"}, {"failure", s.fields[0]}, {"uri", s.fields[1]}});
        request(s.fields[1], request_failure(s.fields[0]));
        break;
      // The page moves by itself: the document changes at once, without the "navigate" event that
      // marks a call by the host.
      case Step::navigate: content_loading(s.fields[0]); break;
      case Step::wait_replies: {
        const auto wanted = static_cast<std::size_t>(std::stoul(s.fields[0]));
        // The number counts replies since this web view was made, not since the last step. With 3
        // wanted and 1 received the plan stops here, and the second reply from now continues it.
        if (replies_ >= wanted) break;
        waiting_for_ = wanted;
        timeout_ = view_->session->dispatcher->after(reply_timeout_ms, [self = Com<WebView>::ref(this)] {
          // The timer has fired, so its id is forgotten before anything could try to cancel it.
          self->timeout_.reset();
          // A timeout is recorded and the plan goes on, so one missing reply does not hold up the
          // remaining steps.
          if (!self->waiting_for_) return;
          self->view_->write({{"event", "timeout"}, {"waiting_for", *self->waiting_for_}, {"replies", self->replies_}});
          self->waiting_for_.reset();
          self->schedule();
        });
        return;  // replied() or the timeout goes on
      }
      case Step::new_window:
        view_->write({{"event", "new_window"}, {"uri", s.fields[0]}, {"handled", events_.any("NewWindowRequested")}});
        break;
      case Step::pause:
        // This timer is not kept in timeout_ and so is not cancelled when the view closes. It then
        // schedules a step that finds the view closed and records the steps left.
        view_->session->dispatcher->after(static_cast<unsigned>(std::stoul(s.fields[0])),
                                          [self = Com<WebView>::ref(this)] { self->schedule(); });
        return;
      case Step::uninstall: {
        // As the runtime's uninstaller does: its registration (a key under HKCU) goes; the
        // processes it then ends are the plan's next step.
        const LSTATUS removed = RegDeleteTreeW(HKEY_CURRENT_USER, widen(s.fields[0]).c_str());
        // The status is recorded and not acted on; 0 means that the key and all below it were
        // deleted.
        view_->write({{"event", "uninstalled"}, {"key", s.fields[0]}, {"status", static_cast<long>(removed)}});
        break;
      }
      case Step::process_failed: {
        // The dereference requires a kind that process_failed_kind knows, so the name must have
        // been checked by the time the plan runs.
        const auto kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(*process_failed_kind(s.fields[0]));
        view_->write({{"event", "process_failed"}, {"kind", s.fields[0]}, {"documents", documents_}});
        // The failure of another process leaves the web view usable, so the plan goes on here. The
        // end of the browser process closes the view and hands the rest over.
        if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
          raise_failed(kind);
          break;
        }
        browser_exited(BrowserEndOrder::failed_then_exited);
        return;  // the rest of the plan is the next web view's
      }
      case Step::browser_end:
        view_->write({{"event", "browser_end"}, {"order", s.fields[0]}, {"documents", documents_}});
        browser_exited(*browser_end_order(s.fields[0]));
        return;
      case Step::hang:
        view_->write({{"event", "hang"}, {"ms", std::stoul(s.fields[0])}, {"document", documents_}});
        // A deadline in milliseconds since the system started. The 64-bit tick count does not wrap
        // in practice, as the 32-bit one does after 49.7 days.
        hang_until_ = GetTickCount64() + std::stoull(s.fields[0]);
        // The first report comes at once and the plan goes on beside the later ones. A hang of
        // 5000 ms is reported at about 0, 2000 and 4000, and the check at 6000 records its end.
        hang_report();
        break;
      case Step::wait_document: {
        const auto wanted = static_cast<std::size_t>(std::stoul(s.fields[0]));
        // Document numbers start at 1 and count all documents of this web view, so a document that
        // has already come satisfies the step immediately.
        if (documents_ >= wanted) break;
        document_wanted_ = wanted;
        timeout_ = view_->session->dispatcher->after(document_timeout_ms, [self = Com<WebView>::ref(this)] {
          self->timeout_.reset();
          if (!self->document_wanted_) return;
          self->view_->write({{"event", "timeout"},
                              {"waiting_for_document", *self->document_wanted_},
                              {"documents", self->documents_}});
          self->document_wanted_.reset();
          self->schedule();
        });
        return;  // content_loading() or the timeout goes on
      }
      case Step::close:
        view_->write({{"event", "close_requested"}});
        // Posted, not sent, so the window closes from its own message loop and not from within
        // this step. The next step may then find the view closed and stop the plan.
        PostMessageW(view_->parent, WM_CLOSE, 0, 0);
        break;
      case Step::dpi: change_dpi(static_cast<UINT>(std::stoul(s.fields[0]))); break;
      case Step::key:
        // Empty once the controller has been destroyed; the step then has no effect.
        if (view_->press_key) view_->press_key(s);
        break;
      case Step::menu: {
        GUITHREADINFO gui{};
        // GetGUIThreadInfo needs the structure's size filled in. With gui zeroed beforehand, a
        // failed call would be recorded as no open menu.
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(GetCurrentThreadId(), &gui);
        view_->write({{"event", "menu"},
                      {"open", (gui.flags & GUI_INMENUMODE) != 0},
                      {"system", (gui.flags & GUI_SYSTEMMENUMODE) != 0},
                      {"owner_is_parent", gui.hwndMenuOwner == view_->parent}});
        // An open menu runs a modal loop of its own on this thread, and this step was dispatched
        // from it. Ending the menu lets the host's code return from that loop.
        if (gui.flags & GUI_INMENUMODE) EndMenu();
        break;
      }
    }
    // Reached by the cases that break: the next step is due.
    schedule();
  }

  // As Windows does when the window moves to a monitor of another scale: WM_DPICHANGED with the
  // new dpi and a rectangle of the same logical size. Then the limits the window asks for at it.
  void change_dpi(UINT dpi) {
    const HWND parent = view_->parent;
    // The simulated change does not alter what GetDpiForWindow reports, so from the second change
    // on the scale is taken from the last announced value.
    const UINT was = dpi_.value_or(GetDpiForWindow(parent));
    RECT now{};
    GetWindowRect(parent, &now);
    // MulDiv multiplies in 64 bits and rounds to the nearest integer. From 96 to 144 dpi, a width
    // of 800 becomes 1200; going back to 96 gives 800 again.
    const auto scaled = [&](LONG length) { return MulDiv(length, static_cast<int>(dpi), static_cast<int>(was)); };
    // The top left corner stays where it is and the size alone is scaled.
    RECT suggested{now.left, now.top, now.left + scaled(now.right - now.left), now.top + scaled(now.bottom - now.top)};
    // Sent and not posted: lParam points to a local rectangle, which is valid just until this
    // function returns. The new dpi goes into both halves of wParam, for the horizontal and the
    // vertical axis.
    SendMessageW(parent, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    dpi_ = dpi;
    MINMAXINFO limits{};
    // Asks for the limits after the change, so the window has already had the chance to adopt the
    // new scale. A zeroed structure shows which limits it leaves unset.
    SendMessageW(parent, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT frame{0, 0, 0, 0};
    // Growing an empty client rectangle by the frame gives the frame's thickness on each side.
    // Left and top come out negative, which is why they are negated in the record.
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(parent, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(parent, GWL_EXSTYLE)), dpi);
    view_->write({{"event", "dpi"},
                  {"dpi", dpi},
                  {"min_track", {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y}},
                  {"frame", {-frame.left, -frame.top, frame.right, frame.bottom}}});
  }

  // Forged messages may carry the run's real key and the document's token, which the plan
  // cannot know: it says @KEY@ and @TOKEN@.
  std::string with_marks(std::string text) const {
    // With no key found, or no document yet, the mark is replaced by nothing.
    const std::pair<std::string_view, std::string> marks[] = {{"@KEY@", key_.value_or("")},
                                                              {"@TOKEN@", document_ ? document_->token : ""}};
    // The search goes on behind the inserted value, so a replacement is not scanned for the same
    // mark again and the loop ends.
    for (const auto& [mark, value] : marks)
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
  }

  // The page end of one top-level document, as transport.js plays it.
  struct Document {
    // Numbered from 1 through the web view's counter; the number identifies the document in the
    // record.
    std::size_t number = 0;
    std::string source, token;
    std::int64_t next_call = 1;
    // A call enters in forge() and leaves in take() when its answer comes. What remains was not
    // answered in this document.
    std::map<std::int64_t, std::string> waiting;  // open calls: id, command
  };

  // A call from `document` as the bridge and transport.js write it; it waits for its answer there.
  std::string forge(Document& document, const std::string& source, const std::string& command, const std::string& args,
                    bool late) {
    // Uses and advances the given document's own counter, so a late call continues the numbering
    // of the old page.
    const std::int64_t id = document.next_call++;
    document.waiting.emplace(id, command);
    // The args text is inserted as the plan wrote it, so it must itself be JSON. For the command
    // open with args {"a":1} the header reads {"cmd":"open","key":"...","args":{"a":1}}.
    const std::string header = "{\"cmd\":" + dump(Json(command)) + ",\"key\":" + dump(Json(key_.value_or(""))) +
                               ",\"args\":" + args + "}";
    view_->write({{"event", "call"},
                  {"id", id},
                  {"document", document.number},
                  {"late", late},
                  {"source", source},
                  {"command", command}});
    // The header travels as a string inside the outer object, so its JSON is encoded a second time
    // and the receiver has to parse twice.
    return dump(Json{{"id", id}, {"token", document.token}, {"header", header}});
  }

  // The runtime posts an answer into the current document, whose page end takes it only for an
  // open call of its own: the same id and the same token.
  void take(const std::string& text) {
    // Parsing with exceptions turned off gives a discarded value for malformed text. That is no
    // array, so such a reply ends up as dropped.
    const Json reply = Json::parse(text, nullptr, false);
    // An answer is an array of id, success, text and token. The order of the tests matters: type
    // and length are established before the fourth element is read.
    if (document_ && reply.is_array() && reply.size() > 3 && reply[3] == document_->token &&
        reply[0].is_number_integer()) {
      const auto found = document_->waiting.find(reply[0].get<std::int64_t>());
      // An id without an open call means that the call was answered before or not made in this
      // document; the reply then falls through to the dropped event.
      if (found != document_->waiting.end()) {
        view_->write({{"event", "answer"},
                      {"document", document_->number},
                      {"id", found->first},
                      {"command", found->second},
                      {"ok", reply[1] == true},
                      {"text", reply[2]}});
        // Closes the call, so a second answer with the same id is recorded as dropped.
        document_->waiting.erase(found);
        return;
      }
    }
    // Replies to raw messages that carry no open id end here too, as do answers meant for an
    // earlier document.
    view_->write(
        {{"event", "answer_dropped"}, {"document", document_ ? Json(document_->number) : Json()}, {"text", text}});
  }

  // Text from the plan need not be valid UTF-8. The replace handler puts the replacement character
  // in place of bad bytes, where the default would throw.
  static std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

  void message(const std::string& source, std::string json, std::optional<std::string> text) {
    // Follows the host's IsWebMessageEnabled setting. A blocked message reaches no handler,
    // although a forged call has been recorded and stays open.
    if (!settings_->web_messages()) {
      view_->write({{"event", "message_blocked"}});
      return;
    }
    // The same argument object goes to each handler in turn; it takes the text by move and copies
    // the source.
    const auto args = make<MessageArgs>(view_, source, std::move(json), std::move(text));
    for (const auto& h : events_.of<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived"))
      check("WebMessageReceived", h->Invoke(this, args.get()));
  }

  void request(const std::string& uri, std::optional<RequestFailure> failure) {
    bool filtered = false;
    for (const auto& f : filters_) filtered = filtered || wildcard_match(f, uri);
    const auto handlers = events_.of<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested");
    // A handler without a matching filter is not called, nor is there anyone to call for a filter
    // without a handler. Both go to the network, with `filtered` telling which it was.
    if (!filtered || handlers.empty()) {
      view_->write({{"event", "network"}, {"uri", uri}, {"filtered", filtered}});
      return;
    }
    // The failure goes to both objects, and each reacts to its own kinds: Request to get_uri,
    // RequestArgs to get_request and put_response.
    const auto args = make<RequestArgs>(view_, make<Request>(view_, uri, failure), failure);
    // The remaining kind makes CreateWebResourceResponse refuse. The flag covers just the handlers
    // of this one request and is cleared right after them.
    view_->session->refusing_responses = failure == RequestFailure::responses;
    for (const auto& h : handlers) check("WebResourceRequested", h->Invoke(this, args.get()));
    view_->session->refusing_responses = false;
    const auto& response = args->response();
    // The filter matched but no handler supplied a response, so the request continues to the
    // network, as it does in the runtime.
    if (!response) {
      view_->write({{"event", "network"}, {"uri", uri}, {"filtered", true}});
      return;
    }
    // A reference into the response, which args keeps alive to the end of the function.
    const ResponseData& data = response->data();
    std::string body;
    // Reads from the stream's current position to its end. A read at the end may still report
    // success, so the loop also stops when no bytes came.
    if (data.content) {
      char buffer[16384];
      ULONG got = 0;
      while (SUCCEEDED(data.content->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
    }
    view_->write({{"event", "response"},
                  {"uri", uri},
                  {"status", data.status},
                  {"reason", data.reason},
                  {"headers", data.headers},
                  {"body_length", body.size()},
                  {"body", body}});
  }

  // While the page hangs, as the runtime reports it: every few seconds until it answers again (a
  // new document has a renderer that answers).
  void hang_report() {
    // A new document clears hang_until_, which ends the reports without a "hang_over" event;
    // closing the view ends them too.
    if (!hang_until_ || view_->closed) return;
    if (GetTickCount64() >= *hang_until_) {
      hang_until_.reset();
      view_->write({{"event", "hang_over"}});
      return;
    }
    view_->write({{"event", "unresponsive_report"}, {"document", documents_}});
    // The handlers may reload the page in reply. The new document then clears the deadline, and
    // the report scheduled below finds nothing left to do.
    raise_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    view_->session->dispatcher->after(hang_report_ms, [self = Com<WebView>::ref(this)] { self->hang_report(); });
  }

  // The browser process ended: every web view of the environment hears it (ProcessFailed) and is
  // closed, and once its processes are gone the environment says so (BrowserProcessExited). The
  // runtime guarantees no order between the two, and a web view may hear nothing at all. The plan
  // goes on in the next web view.
  void browser_exited(BrowserEndOrder order) {
    Session& session = *view_->session;
    // Puts the steps that have not run back into the session before any handler hears of the end.
    // With five steps and next_step_ at 3, the last two are handed on.
    session.plan.assign(plan_.begin() + static_cast<std::ptrdiff_t>(next_step_), plan_.end());
    // Lets the next web view that the host navigates take the plan.
    session.plan_taken = false;
    // Past the end, so a step still scheduled for this web view returns without running or
    // recording anything.
    next_step_ = plan_.size() + 1;
    // The lambdas below may run after this web view has been destroyed, so they capture the
    // browser and the session and not `this`.
    const auto browser = view_->browser;
    const auto keep = view_->session;
    // The runtime holds its web views until it has told them: the host may already have let go.
    std::vector<Com<IUnknown>> held;
    // Takes a strong reference to each open controller. Without them a host that lets go of a
    // controller on the first report would keep that view from hearing the second.
    for (const auto& weak : std::vector(browser->views))
      if (const auto live = weak.lock(); live && !live->closed && live->hold) held.push_back(live->hold());
    // Both this loop and the one above walk a copy of the list, because a handler may create a web
    // view in the same environment and so extend the original.
    const auto fail_views = [browser, keep](bool tell) {
      keep->record.write({{"event", "views_closed"}, {"told", tell}});
      for (const auto& weak : std::vector(browser->views))
        if (const auto live = weak.lock(); live && !live->closed && live->fail) live->fail(tell);
    };
    const auto exited = [browser, keep] {
      // Cleared before the handlers run: by then the process has gone, and an environment created
      // from within a handler is not reported as coming too early.
      keep->browser_exiting = false;
      keep->record.write({{"event", "browser_exited"},
                          {"handlers", browser->exit_handlers.size()},
                          {"environment_alive", browser->environment != nullptr}});
      // The host may have released the environment already. The exit is recorded, but there is no
      // sender to pass to the handlers.
      if (!browser->environment) return;
      const auto args = make<BrowserExitedArgs>();
      // Loops over a copy, since a handler may remove itself while it runs.
      for (const auto& [token, h] : std::vector(browser->exit_handlers)) h->Invoke(browser->environment, args.get());
    };
    // Three orders that a host has to cope with: the views hear first, the environment hears
    // first, or the views close without being told.
    switch (order) {
      case BrowserEndOrder::failed_then_exited:
        // Marks the time between the two reports. An environment created in it is recorded as
        // "environment_while_exiting".
        session.browser_exiting = true;
        fail_views(true);
        session.dispatcher->after(browser_exit_ms, exited);
        break;
      case BrowserEndOrder::exited_then_failed:
        // Runs immediately, while the views are still open. They hear of the failure half a second
        // later, and `held` keeps their controllers alive until then.
        exited();
        session.dispatcher->after(browser_exit_ms, [fail_views, held] {
          fail_views(true);
          // Names the capture, whose purpose is its references, so that it does not count as
          // unused.
          static_cast<void>(held);
        });
        break;
      case BrowserEndOrder::exited_alone:
        exited();
        fail_views(false);
        break;
    }
    // Watches over the handover: if no web view has taken the plan when the time is up, the window
    // is asked to close so that the run ends. The window handle is copied because the view may be
    // gone by then.
    session.dispatcher->after(reply_timeout_ms, [keep, parent = view_->parent] {
      if (keep->plan_taken) return;
      keep->record.write({{"event", "timeout"}, {"waiting_for", "a new web view"}});
      PostMessageW(parent, WM_CLOSE, 0, 0);
    });
  }

  void replied() {
    ++replies_;
    // Counts replies even when nobody waits for them; a later wait_replies compares against the
    // total. Reaching the wanted number clears the wait and its timer before the plan is
    // scheduled, so it continues once.
    if (!waiting_for_ || replies_ < *waiting_for_) return;
    waiting_for_.reset();
    if (timeout_) view_->session->dispatcher->cancel(*timeout_);
    timeout_.reset();
    schedule();
  }

  std::shared_ptr<View> view_;
  Com<Settings> settings_;
  Events events_;
  std::string source_;
  std::size_t scripts_ = 0;
  // Read from the first script; while it is absent, forged calls carry an empty key.
  std::optional<std::string> key_;
  std::vector<std::string> filters_;
  std::vector<Step> plan_;
  // The index of the step to run next. The plan's size and the size plus one have meanings of
  // their own, given in step().
  std::size_t next_step_ = 0;
  std::size_t documents_ = 0;
  std::optional<Document> document_, previous_;
  std::optional<std::pair<std::string, std::string>> held_;  // a late call: its source and message
  std::size_t replies_ = 0;
  // Set while a wait_replies step is pending. document_wanted_ does the same for wait_document;
  // the plan stops at one step at a time, so both can share timeout_.
  std::optional<std::size_t> waiting_for_;
  // Present while a wait's timer is running. Whoever ends the wait cancels it, or forgets it when
  // it has fired.
  std::optional<UINT_PTR> timeout_;
  std::optional<UINT> dpi_;  // the last one the dpi steps announced
  std::optional<std::size_t> document_wanted_;
  std::optional<ULONGLONG> hang_until_;  // while the page hangs
};

// Owns the web view and is the object whose closing ends both. It installs the functions through
// which the web view's plan can press keys, report the browser's end and keep the controller
// alive.
class Controller final : public Object<ICoreWebView2Controller4, ICoreWebView2Controller> {
 public:
  explicit Controller(std::shared_ptr<View> view) : view_(view), web_view_(make<WebView>(view)), events_(view) {
    // Captures `this` without a reference: the controller owns the View, so a counted one would
    // keep both alive for ever. The destructor takes the functions out again.
    view_->press_key = [this](const Step& s) { press_key(s); };
    view_->fail = [this](bool tell) {
      const auto keep = Com<Controller>::ref(this);  // the host may let go of it in its handler
      // The handlers must hear of it before end(), which clears them.
      if (tell) web_view_->raise_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
      end("runtime");
    };
    view_->hold = [this] { return Com<IUnknown>::ref(static_cast<ICoreWebView2Controller*>(this)); };
  }
  ~Controller() override {
    // Posted tasks and argument objects can keep the View longer than the controller lives. An
    // empty function tells them that there is no controller to call.
    view_->press_key = nullptr;
    view_->fail = nullptr;
    view_->hold = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* v) override { return get("get_IsVisible", v, visible_); }
  // The last argument is the form the record shows. It is separate from the stored value because
  // BOOL, window handles, colors and enumerations need a conversion to read well as JSON.
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override { return put("IsVisible", visible_, v, v != FALSE); }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* v) override { return get("get_Bounds", v, bounds_); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (const HRESULT hr = view_->enter("put_Bounds")) return hr;
    bounds_ = bounds;
    // The parent's client area is recorded beside the bounds, so a test can check that the web
    // view fills its window at the time of the call. It stays zero if the window is gone.
    RECT client{};
    GetClientRect(view_->parent, &client);
    view_->write({{"event", "bounds"},
                  {"left", bounds.left},
                  {"top", bounds.top},
                  {"right", bounds.right},
                  {"bottom", bounds.bottom},
                  {"parent_client", {client.left, client.top, client.right, client.bottom}}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* v) override { return get("get_ZoomFactor", v, zoom_); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double v) override { return put("ZoomFactor", zoom_, v, v); }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* h,
                                                  EventRegistrationToken* t) override {
    return events_.add("ZoomFactorChanged", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken t) override {
    return events_.remove("ZoomFactorChanged", t);
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) override {
    // Records two events, one for each part. If the bounds are refused, the factor is not set.
    if (const HRESULT hr = put_Bounds(bounds)) return hr;
    return put_ZoomFactor(factor);
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    if (const HRESULT hr = view_->enter("MoveFocus")) return hr;
    view_->write({{"event", "method"}, {"name", "MoveFocus"}, {"reason", static_cast<int>(reason)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return events_.add("MoveFocusRequested", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken t) override {
    return events_.remove("MoveFocusRequested", t);
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* h, EventRegistrationToken* t) override {
    return events_.add("GotFocus", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken t) override { return events_.remove("GotFocus", t); }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* h,
                                          EventRegistrationToken* t) override {
    return events_.add("LostFocus", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken t) override {
    return events_.remove("LostFocus", t);
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                                      EventRegistrationToken* t) override {
    return events_.add("AcceleratorKeyPressed", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken t) override {
    return events_.remove("AcceleratorKeyPressed", t);
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* v) override { return get("get_ParentWindow", v, view_->parent); }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND v) override {
    // Writes the shared View, so later plan steps such as close and dpi act on the new window.
    return put("ParentWindow", view_->parent, v, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)));
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (const HRESULT hr = view_->enter("NotifyParentWindowPositionChanged")) return hr;
    view_->write({{"event", "method"}, {"name", "NotifyParentWindowPositionChanged"}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing twice is allowed: the second call passes this check and end() then returns without
    // recording anything.
    if (const HRESULT hr = view_->enter("Close", /*while_closed=*/true)) return hr;
    end("host");
    return S_OK;
  }
  // Closed by the host, or by the runtime when its browser process ends.
  void end(const char* by) {
    if (view_->closed) return;
    // Set before the handlers are released. Releasing them can run the host's destructors, and
    // whatever these call back finds the view closed already.
    view_->closed = true;
    // Records whether the parent window still existed, which shows if the host closed the
    // controller before or after destroying its window.
    view_->write({{"event", "closed"}, {"by", by}, {"parent_alive", IsWindow(view_->parent) != FALSE}});
    web_view_->shut();
    events_.clear();
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (const HRESULT hr = view_->enter("get_CoreWebView2")) return hr;
    if (!out) return E_POINTER;
    // Each call hands out the same web view, with a reference for the caller.
    web_view_->AddRef();
    *out = web_view_.get();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* v) override {
    return get("get_DefaultBackgroundColor", v, background_);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR v) override {
    // Recorded as four numbers in the order alpha, red, green, blue.
    return put("DefaultBackgroundColor", background_, v, Json{v.A, v.R, v.G, v.B});
  }
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* v) override {
    return get("get_RasterizationScale", v, scale_);
  }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double v) override {
    return put("RasterizationScale", scale_, v, v);
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* v) override {
    return get("get_ShouldDetectMonitorScaleChanges", v, detect_scale_);
  }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL v) override {
    return put("ShouldDetectMonitorScaleChanges", detect_scale_, v, v != FALSE);
  }
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* h,
                                                          EventRegistrationToken* t) override {
    return events_.add("RasterizationScaleChanged", h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken t) override {
    return events_.remove("RasterizationScaleChanged", t);
  }
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* v) override {
    return get("get_BoundsMode", v, bounds_mode_);
  }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE v) override {
    return put("BoundsMode", bounds_mode_, v, static_cast<int>(v));
  }
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* v) override {
    return get("get_AllowExternalDrop", v, external_drop_);
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL v) override {
    return put("AllowExternalDrop", external_drop_, v, v != FALSE);
  }

 private:
  void missed(REFIID wanted) override {
    view_->write({{"event", "no_interface"}, {"object", "controller"}, {"iid", iid_text(wanted)}});
  }
  // As the runtime does before the page sees the key: each handler in turn, then the page unless handled.
  void press_key(const Step& s) {
    // The dereference requires a kind name that key_event_kind knows, as with the process kinds in
    // the web view's plan.
    const auto kind = static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(*key_event_kind(s.fields[0]));
    const auto key = static_cast<UINT>(std::stoul(s.fields[1]));
    // One argument object for all the handlers, so that one of them sees in get_Handled what an
    // earlier one decided. The remaining handlers are called even after one has handled the key.
    const auto args = make<KeyArgs>(view_, kind, key, s.fields[2] == "1");
    for (const auto& h : events_.of<ICoreWebView2AcceleratorKeyPressedEventHandler>("AcceleratorKeyPressed"))
      if (const HRESULT hr = h->Invoke(this, args.get()); FAILED(hr))
        view_->write({{"event", "handler_error"}, {"name", "AcceleratorKeyPressed"}, {"hresult", hresult(hr)}});
    // Written after the handlers, so the event carries the final decision.
    view_->write({{"event", "key"}, {"kind", s.fields[0]}, {"key", key}, {"handled", args->handled()}});
  }
  template <class T>
  HRESULT get(const char* method, T* out, T value) const {
    // The member's current value is passed in and copied out only after the thread and closed
    // checks.
    if (const HRESULT hr = view_->enter(method)) return hr;
    return out_value(out, value);
  }
  template <class T>
  HRESULT put(const char* name, T& slot, T value, const Json& shown) {
    // A refused call leaves the member unchanged and writes no "setting" event.
    if (const HRESULT hr = view_->enter(name)) return hr;
    slot = value;
    view_->write({{"event", "setting"}, {"name", name}, {"value", shown}});
    return S_OK;
  }

  std::shared_ptr<View> view_;
  Com<WebView> web_view_;
  Events events_;
  BOOL visible_ = TRUE, detect_scale_ = TRUE, external_drop_ = TRUE;
  RECT bounds_{};
  double zoom_ = 1.0, scale_ = 1.0;
  // Opaque white, in the order alpha, red, green, blue.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_{};
};

// Creates controllers and responses and registers who hears that the browser exited. Views hold
// its Browser and not the environment itself, so the host can release the environment while web
// views are still open.
class Environment final : public Object<ICoreWebView2Environment5, ICoreWebView2Environment> {
 public:
  explicit Environment(std::shared_ptr<Session> session)
      : session_(std::move(session)), browser_(std::make_shared<Browser>()) {
    // Gives the exit report its sender. No reference is taken, so this pointer does not keep the
    // environment alive.
    browser_->environment = this;
  }
  // The Browser may live on in the views; after this they see that the environment is gone.
  ~Environment() override { browser_->environment = nullptr; }

  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override { return out_string(out, "120.0.2210.91"); }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return not_implemented("add_NewBrowserVersionAvailable");
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return not_implemented("remove_NewBrowserVersionAvailable");
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                     ICoreWebView2WebResourceRequest**) override {
    return not_implemented("CreateWebResourceRequest");
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return not_implemented("CreateCoreWebView2CompositionController");
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override {
    return not_implemented("CreateCoreWebView2PointerInfo");
  }
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override {
    return not_implemented("GetAutomationProviderForWindow");
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* h,
                                                     EventRegistrationToken* t) override {
    if (!h) return E_INVALIDARG;
    if (!t) return E_POINTER;
    // Counts across all environments of the process, so a token from one does not remove a handler
    // from another.
    t->value = next_exit_token_++;
    browser_->exit_handlers.emplace_back(t->value, Com<ICoreWebView2BrowserProcessExitedEventHandler>::ref(h));
    session_->record.write({{"event", "handler"}, {"name", "BrowserProcessExited"}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken t) override {
    // An unknown token erases nothing, and the call still succeeds.
    std::erase_if(browser_->exit_handlers, [&](const auto& e) { return e.first == t.value; });
    session_->record.write({{"event", "handler_removed"}, {"name", "BrowserProcessExited"}});
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Repeats the check of View::enter(), since no View exists at this point.
    if (GetCurrentThreadId() != session_->thread) {
      session_->record.write({{"event", "wrong_thread"}, {"method", "CreateCoreWebView2Controller"}});
      return RPC_E_WRONG_THREAD;
    }
    if (!handler) return E_POINTER;
    wchar_t title[512] = L"";
    GetWindowTextW(parent, title, 512);
    // Recorded before the window is checked, so an attempt with a dead window shows up as well,
    // with an empty title.
    session_->record.write({{"event", "controller"},
                            {"parent", static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent))},
                            {"parent_title", narrow(title)}});
    // Fails directly and does not call the handler. The failure that a session asks for, below,
    // comes through the handler after an S_OK; a host has to deal with both ways.
    if (!IsWindow(parent)) return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    const auto done = Com<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::ref(handler);
    if (session_->fail == Session::Fail::controller) {
      session_->answer("controller", [done] { done->Invoke(E_FAIL, nullptr); });
      return S_OK;
    }
    auto view = std::make_shared<View>();
    view->session = session_;
    view->browser = browser_;
    view->parent = parent;
    // Stored weakly: the controller made next is what keeps the View alive.
    browser_->views.push_back(view);
    const auto controller = make<Controller>(view);
    // The task holds the sole reference to the new controller. The host has to take its own during
    // Invoke, otherwise the controller is destroyed when the task is released.
    session_->answer("controller", [done, controller] { done->Invoke(S_OK, controller.get()); });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    if (GetCurrentThreadId() != session_->thread) {
      session_->record.write({{"event", "wrong_thread"}, {"method", "CreateWebResourceResponse"}});
      return RPC_E_WRONG_THREAD;
    }
    if (!out) return E_POINTER;
    // Two causes: the session refuses all responses, or the request now being handled is one the
    // plan broke in this way.
    if (session_->fail == Session::Fail::responses || session_->refusing_responses) {
      session_->record.write({{"event", "response_refused"}, {"status", status}});
      *out = nullptr;
      return E_OUTOFMEMORY;
    }
    // Copies the strings and takes a reference to the stream, so the host may release its own as
    // soon as the call returns. The stream's content is read later, in WebView::request().
    const auto response = make<Response>(
        ResponseData{status, text_of(reason), text_of(headers), Com<IStream>::ref(content)});
    response->AddRef();  // the caller's reference
    *out = response.get();
    return S_OK;
  }

 private:
  void missed(REFIID wanted) override {
    session_->record.write({{"event", "no_interface"}, {"object", "environment"}, {"iid", iid_text(wanted)}});
  }
  // Records the call without checking the thread, unlike the method of the same name in WebView.
  HRESULT not_implemented(const char* method) {
    session_->record.write({{"event", "not_implemented"}, {"name", method}});
    return E_NOTIMPL;
  }

  std::shared_ptr<Session> session_;
  std::shared_ptr<Browser> browser_;
  inline static std::int64_t next_exit_token_ = 1;
};

#pragma GCC diagnostic pop

// Reads one string property of the host's options for the record. A missing options object, a
// failing getter and a null string all become JSON null.
template <class Get>
Json option(const Com<ICoreWebView2EnvironmentOptions>& options, Get get) {
  if (!options) return nullptr;
  LPWSTR value = nullptr;
  if (FAILED(get(*options.get(), &value)) || !value) return nullptr;
  return take_string(value);
}

}  // namespace
}  // namespace standin

// The entry point the host looks up by name in the DLL, so it is exported without C++ name
// mangling. It records what the host passed, then answers through the handler: it returns S_OK
// even when the session has creation fail, and the outcome arrives later with Invoke.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool use_custom_loader, int runtime_type, PCWSTR user_data_folder,
                                                IUnknown* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace standin;
  if (!handler) return E_POINTER;
  // Without a session there is nowhere to record and no message loop to answer from, so the call
  // fails at once.
  const auto session = Session::current();
  if (!session) return E_FAIL;
  using Options = ICoreWebView2EnvironmentOptions;
  // The options arrive as a bare IUnknown and are asked for the options interface. Whether they
  // were given and whether they answered are recorded separately.
  const auto typed = Com<IUnknown>::ref(options).as<Options>();
  // Which copy of the runtime the host found and loaded.
  HMODULE self = nullptr;
  wchar_t module[MAX_PATH] = L"";
  // Finds the module that contains this very function, which tells apart several copies of the DLL
  // in different folders. The handle's count is left unchanged, so it need not be freed; if the
  // lookup fails the path stays empty.
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self))
    GetModuleFileNameW(self, module, MAX_PATH);
  session->record.write(
      {{"event", "environment"},
       {"module", narrow(module)},
       {"custom_loader", use_custom_loader},
       {"runtime_type", runtime_type},
       {"user_data_folder", user_data_folder ? Json(narrow(user_data_folder)) : Json(nullptr)},
       {"options", options != nullptr},
       {"options_typed", bool(typed)},
       {"target_version", option(typed, [](Options& o, LPWSTR* v) { return o.get_TargetCompatibleBrowserVersion(v); })},
       {"language", option(typed, [](Options& o, LPWSTR* v) { return o.get_Language(v); })},
       {"arguments", option(typed, [](Options& o, LPWSTR* v) { return o.get_AdditionalBrowserArguments(v); })},
       // The host's DPI awareness (DPI_AWARENESS), which its windows (and so the runtime's) have.
       {"dpi_awareness", static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()))}});
  // The old browser process still holds the data folder: a runtime would fail or share it.
  if (session->browser_exiting) session->record.write({{"event", "environment_while_exiting"}});
  // Keeps the handler alive until the answer, since the host may release its own reference when
  // the call returns.
  const auto done = Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::ref(handler);
  static std::atomic<int> creations{0};  // in this process, across sessions
  // Every creation that gets this far is counted, whatever its outcome. The old value is compared,
  // so the first one sees 0.
  const bool first = creations++ == 0;
  // `environment` fails each creation, `environment_once` the first in the process, so that a host
  // which tries again succeeds the second time.
  if (session->fail == Session::Fail::environment || (session->fail == Session::Fail::environment_once && first)) {
    // The task keeps the session, and so the window that runs it: no environment holds it.
    session->answer("environment", [done, session] { done->Invoke(E_ACCESSDENIED, nullptr); });
    return S_OK;
  }
  const auto environment = make<Environment>(session);
  // The task's reference keeps the environment alive until Invoke, in which the host takes its
  // own. The environment holds the session, so the session needs no capture here.
  session->answer("environment", [done, environment] { done->Invoke(S_OK, environment.get()); });
  return S_OK;
}
