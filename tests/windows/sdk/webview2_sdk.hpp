#pragma once
// Microsoft's own WebView2.h, from the pinned NuGet package: the declarations the runtime is built
// from. The test doubles and the conformance test use it, so that they share no declaration with
// the host's norva/win32/webview2.hpp. Each interface used gets its iid_of from the header's IID_*.
#include <windows.h>
#include <objidl.h>

#include <WebView2.h>

#include "norva/os/windows/com.hpp"

#define NORVA_SDK_INTERFACES(X)                                        \
  X(ICoreWebView2)                                                     \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs)                       \
  X(ICoreWebView2AcceleratorKeyPressedEventHandler)                    \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)  \
  X(ICoreWebView2BrowserProcessExitedEventArgs)                        \
  X(ICoreWebView2BrowserProcessExitedEventHandler)                     \
  X(ICoreWebView2ContentLoadingEventArgs)                              \
  X(ICoreWebView2ContentLoadingEventHandler)                           \
  X(ICoreWebView2Controller)                                           \
  X(ICoreWebView2Controller4)                                          \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)         \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)        \
  X(ICoreWebView2Environment)                                          \
  X(ICoreWebView2Environment5)                                         \
  X(ICoreWebView2EnvironmentOptions)                                   \
  X(ICoreWebView2ExecuteScriptCompletedHandler)                        \
  X(ICoreWebView2ProcessFailedEventArgs)                               \
  X(ICoreWebView2ProcessFailedEventHandler)                            \
  X(ICoreWebView2Settings)                                             \
  X(ICoreWebView2WebMessageReceivedEventArgs)                          \
  X(ICoreWebView2WebMessageReceivedEventHandler)                       \
  X(ICoreWebView2WebResourceRequest)                                   \
  X(ICoreWebView2WebResourceRequestedEventArgs)                        \
  X(ICoreWebView2WebResourceRequestedEventHandler)                     \
  X(ICoreWebView2WebResourceResponse)

namespace norva::windows {
#define NORVA_SDK_IID(I) \
  template <>            \
  inline const IID& iid_of<::I> = IID_##I;
NORVA_SDK_INTERFACES(NORVA_SDK_IID)
#undef NORVA_SDK_IID
}  // namespace norva::windows
