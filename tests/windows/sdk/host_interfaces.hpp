#pragma once
// The WebView2 interfaces the host declares (norva/win32/webview2.hpp): each is checked against
// Microsoft's declaration, and the test doubles take its IID from Microsoft's header.
#define NORVA_HOST_INTERFACES(X)                                      \
  X(ICoreWebView2)                                                    \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs)                      \
  X(ICoreWebView2AcceleratorKeyPressedEventHandler)                   \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler) \
  X(ICoreWebView2BrowserProcessExitedEventHandler)                    \
  X(ICoreWebView2ContentLoadingEventHandler)                          \
  X(ICoreWebView2Controller)                                          \
  X(ICoreWebView2Controller4)                                         \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)        \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)       \
  X(ICoreWebView2Environment)                                         \
  X(ICoreWebView2Environment5)                                        \
  X(ICoreWebView2EnvironmentOptions)                                  \
  X(ICoreWebView2ExecuteScriptCompletedHandler)                       \
  X(ICoreWebView2ProcessFailedEventArgs)                              \
  X(ICoreWebView2ProcessFailedEventHandler)                           \
  X(ICoreWebView2Settings)                                            \
  X(ICoreWebView2WebMessageReceivedEventArgs)                         \
  X(ICoreWebView2WebMessageReceivedEventHandler)                      \
  X(ICoreWebView2WebResourceRequest)                                  \
  X(ICoreWebView2WebResourceRequestedEventArgs)                       \
  X(ICoreWebView2WebResourceRequestedEventHandler)                    \
  X(ICoreWebView2WebResourceResponse)
