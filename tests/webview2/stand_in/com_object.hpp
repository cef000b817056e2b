#pragma once
// The plumbing of the stand-in's own classes: the backend's reference counting and QueryInterface
// over the interface a class implements (by the header's IID_ constants: MinGW has no __uuidof),
// the engines' shared plumbing (engine_kit/com.hpp), and handlers run under the engine's rule.
#include <windows.h>

#include "WebView2.h"
#include "engine_kit/com.hpp"
#include "reentrancy.hpp"
#include "webview2/com_handler.hpp"

namespace morvenline::stand_in {

template <typename Interface>
struct InterfaceId;

#define MORVENLINE_STAND_IN_IID(Interface)               \
  template <>                                            \
  struct InterfaceId<Interface> {                        \
    static constexpr const IID& value = IID_##Interface; \
  }

MORVENLINE_STAND_IN_IID(ICoreWebView2Environment);
MORVENLINE_STAND_IN_IID(ICoreWebView2Controller);
MORVENLINE_STAND_IN_IID(ICoreWebView2);
MORVENLINE_STAND_IN_IID(ICoreWebView2Settings);
MORVENLINE_STAND_IN_IID(ICoreWebView2WebResourceRequestedEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2WebResourceRequest);
MORVENLINE_STAND_IN_IID(ICoreWebView2WebResourceResponse);
MORVENLINE_STAND_IN_IID(ICoreWebView2HttpRequestHeaders);
MORVENLINE_STAND_IN_IID(ICoreWebView2HttpResponseHeaders);
MORVENLINE_STAND_IN_IID(ICoreWebView2HttpHeadersCollectionIterator);
MORVENLINE_STAND_IN_IID(ICoreWebView2Deferral);
MORVENLINE_STAND_IN_IID(ICoreWebView2WebMessageReceivedEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2NavigationStartingEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2NavigationCompletedEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2ContentLoadingEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2NewWindowRequestedEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2ScriptDialogOpeningEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2ProcessFailedEventArgs);
MORVENLINE_STAND_IN_IID(ICoreWebView2NewWindowRequestedEventHandler);
MORVENLINE_STAND_IN_IID(ICoreWebView2NavigationCompletedEventHandler);
MORVENLINE_STAND_IN_IID(ICoreWebView2NavigationStartingEventHandler);
MORVENLINE_STAND_IN_IID(ICoreWebView2WebMessageReceivedEventHandler);
MORVENLINE_STAND_IN_IID(ICoreWebView2WebResourceRequestedEventHandler);
MORVENLINE_STAND_IN_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
MORVENLINE_STAND_IN_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);

// One COM object implementing Interface (and IUnknown), on the backend's reference counting.
// Created with one reference; the last Release deletes the class that derives from it.
template <typename Interface>
class ComObject : public framework::webview2::ComObject<ComObject<Interface>, Interface,
                                                        InterfaceId<Interface>::value> {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;
};

using engine_kit::give_engine_text;
using engine_kit::Handlers;
using engine_kit::Ref;
using engine_kit::utf16;
using engine_kit::utf8;

// Calls every handler of `list` subscribed now, in subscription order, each marked as a running
// handler of `web_view` named `what` (reentrancy.hpp); gives the first failure.
template <typename Handler, typename Sender, typename Args>
HRESULT fire(Handlers<Handler>& list, Sender* sender, Args* args, WebViewRecord* web_view,
             const char* what) {
  return list.fire_each(sender, args, [&](const auto& invoke) {
    HandlerScope running(web_view, what);
    return invoke();
  });
}

}  // namespace morvenline::stand_in
