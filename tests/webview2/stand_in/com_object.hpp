#pragma once
// The plumbing every class of the stand-in engine shares: the backend's reference counting and
// QueryInterface over the interface a class implements (by the header's IID_ constants: MinGW has
// no __uuidof), the lists of event handlers a page or the backend subscribed, and the backend's
// texts.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"
#include "reentrancy.hpp"
#include "webview2/com_handler.hpp"
#include "webview2/text.hpp"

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

// An interface method the backend does not call.
#define MORVENLINE_NOT_USED(name, ...)                   \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { \
    return E_NOTIMPL;                                    \
  }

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

// Holds one reference to a COM object.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already holds.
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  explicit Ref(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_ != nullptr) object_->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// The handlers subscribed to one event, each with its registration token.
template <typename Handler>
class Handlers {
 public:
  Handlers() = default;
  Handlers(const Handlers&) = delete;
  Handlers& operator=(const Handlers&) = delete;

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = next_token_++;
    entries_.emplace_back(token->value, Ref<Handler>(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == token.value) {
        entries_.erase(it);
        ++removed_;
        return S_OK;
      }
    }
    return S_OK;  // the engine ignores a token it does not know
  }
  // Calls every handler subscribed now, in subscription order, each marked as a running handler
  // of `web_view` named `what` (reentrancy.hpp); gives the first failure.
  template <typename Sender, typename Args>
  HRESULT fire(Sender* sender, Args* args, WebViewRecord* web_view, const char* what) {
    return fire_each(sender, args, [&](const auto& invoke) {
      HandlerScope running(web_view, what);
      return invoke();
    });
  }
  // The same for an engine that keeps the rule around the whole event itself.
  template <typename Sender, typename Args>
  HRESULT fire(Sender* sender, Args* args) {
    return fire_each(sender, args, [](const auto& invoke) { return invoke(); });
  }
  std::size_t size() const { return entries_.size(); }
  std::size_t removed() const { return removed_; }
  void clear() { entries_.clear(); }

 private:
  // Calls every handler subscribed now, each through `around`; gives the first failure.
  template <typename Sender, typename Args, typename Around>
  HRESULT fire_each(Sender* sender, Args* args, Around around) {
    auto now = entries_;
    HRESULT first = S_OK;
    for (auto& entry : now) {
      const HRESULT hr = around([&] { return entry.second->Invoke(sender, args); });
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
  }

  std::vector<std::pair<std::int64_t, Ref<Handler>>> entries_;
  std::int64_t next_token_ = 1;
  std::size_t removed_ = 0;
};

// UTF-8 and UTF-16 both ways, as the backend converts them; a null pointer reads as an empty text.
inline std::string utf8(const wchar_t* text) {
  return text == nullptr ? std::string() : framework::webview2::narrow(text);
}
inline std::wstring utf16(const std::string& text) {
  return framework::webview2::widen(text);
}

// A copy of `text` in COM task memory, which the receiver frees with CoTaskMemFree.
using framework::webview2::give_engine_text;

}  // namespace morvenline::stand_in
