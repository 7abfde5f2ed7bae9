#pragma once
// Microsoft's own WebView2.h, from the pinned NuGet package: the declarations the runtime is built
// from. The test doubles and the conformance test use it, so that they share no declaration with
// the host's norva/win32/webview2.hpp. Each interface used gets its iid_of from the header's IID_*.
#include <windows.h>
#include <objidl.h>

#include <WebView2.h>

#include "norva/os/windows/com.hpp"
#include "tests/windows/sdk/host_interfaces.hpp"

// The host's interfaces, and the event arguments only the test doubles implement.
#define NORVA_SDK_INTERFACES(X)                 \
  NORVA_HOST_INTERFACES(X)                      \
  X(ICoreWebView2BrowserProcessExitedEventArgs) \
  X(ICoreWebView2ContentLoadingEventArgs)       \
  X(ICoreWebView2FrameInfo)                     \
  X(ICoreWebView2FrameInfoCollection)           \
  X(ICoreWebView2FrameInfoCollectionIterator)   \
  X(ICoreWebView2ProcessFailedEventArgs2)

namespace norva::windows {
#define NORVA_SDK_IID(I) \
  template <>            \
  inline const IID& iid_of<::I> = IID_##I;
NORVA_SDK_INTERFACES(NORVA_SDK_IID)
#undef NORVA_SDK_IID
}  // namespace norva::windows
