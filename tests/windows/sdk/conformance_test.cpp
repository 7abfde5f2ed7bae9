// The host's own WebView2 declarations (norva/win32/webview2.hpp) against Microsoft's WebView2.h,
// under Wine: every interface's IID, the slot of every method the host calls or implements, the
// shape of its parameters, and the host's handler objects called through Microsoft's declaration.
// On x64 there is one calling convention, so a matching slot and parameter list is the binary
// interface.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "norva/os/windows/com.hpp"
#include "norva/win32/webview2.hpp"
#include "tests/windows/sdk/host_interfaces.hpp"
#include "tests/windows/sdk/webview2_sdk.hpp"

namespace {

namespace ours = norva::win32::webview2;
using norva::windows::callback;

// A GUID in registry form is 38 characters with its braces, 39 with the terminator, so 40 is
// enough. StringFromGUID2 returns 0 when the buffer is too small, and that becomes an empty
// string. Comparing text rather than raw IIDs makes a failed expectation print both GUIDs legibly.
std::string iid_text(REFIID id) {
  wchar_t text[40];
  return StringFromGUID2(id, text, 40) ? norva::windows::narrow(text) : std::string();
}

// The interface list is expanded into one Case per name, so an interface added to
// NORVA_HOST_INTERFACES is covered here without a further edit. A name that either header lacks
// stops the build.
TEST(WebView2Declarations, EveryInterfaceHasMicrosoftsIid) {
  struct Case {
    const char* name;
    const IID& ours;
    const IID& microsofts;
  };
// Pastes one name into three uses: the string for the failure message, the host's nested iid and
// Microsoft's IID_ constant. The trailing comma belongs to the macro because the list has no
// separators of its own.
#define IID_CASE(I) Case{#I, ours::I::iid, IID_##I},
  const Case cases[] = {NORVA_HOST_INTERFACES(IID_CASE)};
#undef IID_CASE
  // EXPECT rather than ASSERT, so one run reports each interface that differs, not just the first.
  for (const auto& c : cases) EXPECT_EQ(iid_text(c.ours), iid_text(c.microsofts)) << c.name;
}

// What a method's call puts on the wire: each parameter's size and whether it travels in a
// floating-point register.
template <class Method>
struct Shape;
// Takes a pointer to member function apart. Shape is left undefined for other types, so naming
// something that is not such a COM method fails to compile instead of comparing as equal.
template <class C, class R, class... A>
struct Shape<R (STDMETHODCALLTYPE C::*)(A...)> {
  // For Invoke(HRESULT, pointer) on x64 this is {4, false}, {8, false}; a double would give {8,
  // true}. The size and register class are compared because the two headers declare distinct
  // interface types, so the parameter types themselves can differ.
  static constexpr std::array<std::pair<std::size_t, bool>, sizeof...(A)> value{
      std::pair{sizeof(A), std::is_floating_point_v<A>}...};
  using Result = R;
};
// The result must be the very same type, while the parameters need equal shapes. Methods with
// different parameter counts have arrays of different types, which cannot be compared, so a
// missing parameter stops the build as well.
template <class Ours, class Theirs>
constexpr bool same_shape =
    Shape<Ours>::value ==
    Shape<Theirs>::value&& std::is_same_v<typename Shape<Ours>::Result, typename Shape<Theirs>::Result>;

// An object whose every vtable slot records its own number: a call through a declaration shows
// which slot that declaration reaches.
int reached = -1;
// One function per slot number. It declares no parameters although its callers pass some: on x64
// the caller sets up and removes the argument area, so a callee that ignores its arguments leaves
// the stack balanced.
template <int N>
HRESULT STDMETHODCALLTYPE slot() {
  reached = N;
  return S_OK;
}
// Must exceed the highest slot that a tested method can occupy. A call through a later slot would
// read past the end of the table instead of recording a number.
constexpr int slots = 160;
// Expands 0, 1, 2 and so on into &slot<0>, &slot<1>, &slot<2>, so that the index in the array
// equals the number the function records. The whole test rests on this equality.
template <int... N>
constexpr std::array<void*, slots> slot_table(std::integer_sequence<int, N...>) {
  return {reinterpret_cast<void*>(&slot<N>)...};
}
// Each SlotObject stores a bare pointer into this table, so it has to outlive them; at namespace
// scope it does.
const std::array<void*, slots> table = slot_table(std::make_integer_sequence<int, slots>());
// Has the layout a COM caller relies on: the first word of the object points to its vtable. It
// needs no other state, because the slot functions do not touch the object.
struct SlotObject {
  const void* const* vtable = table.data();
};

// Hidden from the optimizer, which would otherwise reason about the object's true size.
template <class I>
I* as(SlotObject& object) {
  // The empty asm statement names p as both input and output, so the compiler must assume the
  // pointer was changed there. It then has to load the vtable through it and make a real indirect
  // call.
  void* p = &object;
  asm volatile("" : "+r"(p));
  return static_cast<I*>(p);
}

// Both members are captureless lambdas converted to plain function pointers. Each makes one call
// on a fresh SlotObject and returns the number of the slot that was reached.
struct MethodCase {
  const char* name;
  int (*ours)();
  int (*microsofts)();
};

// Each method the host calls on the runtime's objects or implements for it, called with
// value-initialized arguments through both declarations.
#define METHOD(I, M, ARGS)                                                                      \
  MethodCase{#I "::" #M,                                                                        \
             [] {                                                                               \
               static_assert(same_shape<decltype(&ours::I::M), decltype(&::I::M)>, #I "::" #M); \
               SlotObject object;                                                               \
               reached = -1;                                                                    \
               as<ours::I>(object)->M ARGS;                                                     \
               return reached;                                                                  \
             },                                                                                 \
             [] {                                                                               \
               SlotObject object;                                                               \
               reached = -1;                                                                    \
               as<::I>(object)->M ARGS;                                                         \
               return reached;                                                                  \
             }},

// Shapes are compared by the static_assert inside the first lambda, at build time; slots are
// compared below, at run time. ARGS is wrapped in parentheses so that its commas do not split the
// macro's arguments: M ARGS becomes, for example, Navigate({}).
TEST(WebView2Declarations, EveryMethodTheHostUsesIsInMicrosoftsSlot) {
  // METHOD ends in its own comma, so the entries follow each other without one. A method the host
  // starts to use needs an entry here to be covered.
  const MethodCase cases[] = {
      // Called by the host.
      METHOD(ICoreWebView2Environment, CreateCoreWebView2Controller, ({}, {})) METHOD(
          ICoreWebView2Environment, CreateWebResourceResponse,
          ({}, {}, {}, {}, {})) METHOD(ICoreWebView2Environment5, add_BrowserProcessExited,
                                       ({}, {})) METHOD(ICoreWebView2Environment5, remove_BrowserProcessExited,
                                                        ({})) METHOD(ICoreWebView2Controller, put_IsVisible, ({}))
          METHOD(ICoreWebView2Controller, put_Bounds, ({})) METHOD(ICoreWebView2Controller, MoveFocus, ({})) METHOD(
              ICoreWebView2Controller, add_AcceleratorKeyPressed,
              ({}, {})) METHOD(ICoreWebView2Controller, NotifyParentWindowPositionChanged, ())
              METHOD(ICoreWebView2Controller, Close, ()) METHOD(ICoreWebView2Controller, get_CoreWebView2, ({})) METHOD(
                  ICoreWebView2Controller4, put_AllowExternalDrop, ({})) METHOD(ICoreWebView2, get_Settings, ({}))
                  METHOD(ICoreWebView2, get_Source, ({}))
                      METHOD(ICoreWebView2, Navigate, ({})) METHOD(ICoreWebView2, add_ContentLoading, ({}, {})) METHOD(
                          ICoreWebView2,
                          add_ProcessFailed,
                          ({}, {})) METHOD(ICoreWebView2, AddScriptToExecuteOnDocumentCreated,
                                           ({}, {})) METHOD(ICoreWebView2, ExecuteScript, ({}, {}))
                          METHOD(ICoreWebView2, Reload, ()) METHOD(ICoreWebView2, PostWebMessageAsString, ({})) METHOD(
                              ICoreWebView2,
                              add_WebMessageReceived,
                              ({}, {})) METHOD(ICoreWebView2, add_WebResourceRequested,
                                               ({}, {})) METHOD(ICoreWebView2, AddWebResourceRequestedFilter, ({}, {}))
                              METHOD(ICoreWebView2Settings, put_IsScriptEnabled,
                                     ({})) METHOD(ICoreWebView2Settings, put_IsWebMessageEnabled, ({}))
                                  METHOD(ICoreWebView2Settings, put_IsStatusBarEnabled,
                                         ({})) METHOD(ICoreWebView2Settings, put_AreDevToolsEnabled, ({}))
                                      METHOD(ICoreWebView2Settings, put_IsZoomControlEnabled, ({})) METHOD(
                                          ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString,
                                          ({})) METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_Request, ({}))
                                          METHOD(ICoreWebView2WebResourceRequestedEventArgs, put_Response, ({})) METHOD(
                                              ICoreWebView2WebResourceRequest, get_Uri,
                                              ({})) METHOD(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind,
                                                           ({})) METHOD(ICoreWebView2AcceleratorKeyPressedEventArgs,
                                                                        get_KeyEventKind, ({}))
                                              METHOD(ICoreWebView2AcceleratorKeyPressedEventArgs, get_VirtualKey,
                                                     ({})) METHOD(ICoreWebView2AcceleratorKeyPressedEventArgs,
                                                                  get_PhysicalKeyStatus, ({}))
                                                  METHOD(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled, ({}))
      // Implemented by the host, called by the runtime.
      METHOD(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, ({}))
          METHOD(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, ({}))
              METHOD(ICoreWebView2EnvironmentOptions, get_Language, ({})) METHOD(ICoreWebView2EnvironmentOptions,
                                                                                 put_Language, ({}))
                  METHOD(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, ({})) METHOD(
                      ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, ({}))
                      METHOD(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, ({})) METHOD(
                          ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, ({}))
                          METHOD(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, ({}, {})) METHOD(
                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, ({}, {}))
                              METHOD(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, ({}, {}))
                                  METHOD(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, ({}, {})) METHOD(
                                      ICoreWebView2WebMessageReceivedEventHandler, Invoke, ({}, {}))
                                      METHOD(ICoreWebView2ContentLoadingEventHandler, Invoke, ({}, {})) METHOD(
                                          ICoreWebView2WebResourceRequestedEventHandler, Invoke, ({}, {}))
                                          METHOD(ICoreWebView2ProcessFailedEventHandler, Invoke, ({}, {})) METHOD(
                                              ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke, ({}, {}))
                                              METHOD(ICoreWebView2BrowserProcessExitedEventHandler, Invoke, ({}, {}))};
  for (const auto& c : cases) {
    // Each probe resets reached to -1 before its call, so the result cannot be left over from an
    // earlier case.
    const int microsofts = c.microsofts();
    // Slots 0 to 2 are QueryInterface, AddRef and Release, so an interface's own first method is
    // slot 3. Without this bound, two calls that both reached nothing would return -1 and compare
    // as equal.
    EXPECT_GE(microsofts, 3) << c.name;  // past IUnknown's three
    EXPECT_EQ(c.ours(), microsofts) << c.name;
  }
}
#undef METHOD

// The host's handler objects, made as the host makes them, found through Microsoft's IID and
// called through Microsoft's declaration: both arguments arrive as sent.
template <class Ours, class Theirs>
void check_handler(const char* name) {
  using A = typename norva::windows::InvokeArguments<decltype(&Ours::Invoke)>::First;
  using B = typename norva::windows::InvokeArguments<decltype(&Ours::Invoke)>::Second;
  // Declared before the handler, whose lambda captures them by reference, so they are destroyed
  // after it.
  A got_a{};
  B got_b{};
  // The result is an unusual success code: seeing it come back through Invoke shows that it came
  // from this lambda and not from a default S_OK.
  const auto handler = callback<Ours>([&](A a, B b) {
    got_a = a;
    got_b = b;
    return HRESULT{0x12345};
  });
  // Microsoft's type is reached by QueryInterface and not by a cast, which also proves that the
  // handler answers for Microsoft's IID. ASSERT leaves the function on failure, since the calls
  // below would go through a null pointer.
  Theirs* theirs = nullptr;
  ASSERT_EQ(handler->QueryInterface(norva::windows::iid_of<Theirs>, reinterpret_cast<void**>(&theirs)), S_OK) << name;
  using TA = typename norva::windows::InvokeArguments<decltype(&Theirs::Invoke)>::First;
  using TB = typename norva::windows::InvokeArguments<decltype(&Theirs::Invoke)>::Second;
  // Distinct values for both: a pointer, an HRESULT, or a string.
  static wchar_t text[] = L"sent";
  // TA and TB are Microsoft's parameter types; A and B are the host's. The values are sent as the
  // former and received as the latter.
  TA a{};
  TB b{};
  // The made-up address is stored and compared here, not dereferenced. The other case is an
  // HRESULT, for which E_FAIL is sent: its top bit is set, so a lost or widened bit would show.
  if constexpr (std::is_pointer_v<TA>) a = reinterpret_cast<TA>(std::uintptr_t{0x1000});
  else a = static_cast<TA>(0x80004005L);
  // The string parameter gets a real string; the others get an address that differs from the first
  // argument's, so swapped arguments would be noticed.
  if constexpr (std::is_same_v<TB, LPCWSTR>) b = text;
  else b = reinterpret_cast<TB>(std::uintptr_t{0x2000});
  // Invoke runs the lambda before it returns, so got_a and got_b are set when the next
  // expectations read them.
  EXPECT_EQ(theirs->Invoke(a, b), HRESULT{0x12345}) << name;
  // Compared as integers, because a host interface pointer and a Microsoft interface pointer are
  // unrelated types.
  if constexpr (std::is_pointer_v<A>) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(got_a), 0x1000u) << name;
  else EXPECT_EQ(static_cast<long>(got_a), 0x80004005L) << name;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(got_b), reinterpret_cast<std::uintptr_t>(b)) << name;
  // Gives back the reference that QueryInterface added. The handler's own reference goes when the
  // function ends.
  theirs->Release();
}

// The ASSERT in check_handler returns from that call alone, so one handler that fails does not
// keep the following ones from being checked.
TEST(WebView2Declarations, HostHandlersAnswerMicrosoftsDeclaration) {
#define HANDLER(I) check_handler<ours::I, ::I>(#I);
  HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
  HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
  HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
  HANDLER(ICoreWebView2ExecuteScriptCompletedHandler)
  HANDLER(ICoreWebView2WebMessageReceivedEventHandler)
  HANDLER(ICoreWebView2ContentLoadingEventHandler)
  HANDLER(ICoreWebView2WebResourceRequestedEventHandler)
  HANDLER(ICoreWebView2ProcessFailedEventHandler)
  HANDLER(ICoreWebView2AcceleratorKeyPressedEventHandler)
  HANDLER(ICoreWebView2BrowserProcessExitedEventHandler)
#undef HANDLER
}

// The enumerations the host reads or passes, value by value.
TEST(WebView2Declarations, EnumerationsHaveMicrosoftsValues) {
// Both sides are cast to int because the enumerators belong to two distinct enum types.
#define SAME_VALUE(N) static_assert(static_cast<int>(ours::N) == static_cast<int>(::N), #N);
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED)
  SAME_VALUE(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)
  SAME_VALUE(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT)
  SAME_VALUE(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS)
  SAME_VALUE(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN)
  SAME_VALUE(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP)
  SAME_VALUE(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
  SAME_VALUE(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP)
  SAME_VALUE(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)
  static_assert(sizeof(ours::COREWEBVIEW2_PHYSICAL_KEY_STATUS) == sizeof(::COREWEBVIEW2_PHYSICAL_KEY_STATUS));
  // With 4-byte fields the status is 24 bytes and this last field sits at offset 20. Equal total
  // size and equal offset show that nothing was added or dropped before it.
  static_assert(offsetof(ours::COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsKeyReleased) ==
                offsetof(::COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsKeyReleased));
  // These structures cross the interface by value or through a pointer, so a difference in size
  // would shift or cut off what the other side reads.
  static_assert(sizeof(ours::COREWEBVIEW2_COLOR) == sizeof(::COREWEBVIEW2_COLOR));
  static_assert(sizeof(ours::EventRegistrationToken) == sizeof(::EventRegistrationToken));
#undef SAME_VALUE
  // All checks above are done by the compiler; if this test runs at all they have passed, and it
  // merely reports that under its name.
  SUCCEED();
}

}  // namespace
