#pragma once
// The small COM objects the backend hands the engine: a completion or event handler over a
// std::function (MinGW has no WRL, so no Callback<>), and a holder that releases an interface.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "WebView2.h"

namespace morvenline::framework::webview2 {

// The IUnknown part of a COM object of ours that implements the one interface `Interface`, known
// by `iid`. Made with one reference; `Object`, the class that derives from it, is deleted with the
// last Release.
template <typename Object, typename Interface, const IID& iid>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Object*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// How many of the backend's handlers the engine is running now (main thread only). While one
// runs, the engine delivers nothing else, and a message loop (a modal dialog, a nested pump, a
// controller's Close) must not run: such work is posted to the main loop instead.
inline int& running_handlers() {
  static int running = 0;
  return running;
}
inline bool inside_engine_handler() {
  return running_handlers() > 0;
}

// One handler interface of the engine whose Invoke takes `Args`, over a function. The maker gives
// up its reference with Release once it has handed the handler on.
template <typename Interface, const IID& iid, typename... Args>
class Handler final : public ComObject<Handler<Interface, iid, Args...>, Interface, iid> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    struct Running {
      Running() { ++running_handlers(); }
      ~Running() { --running_handlers(); }
    } running;
    return fn_ ? fn_(args...) : S_OK;
  }

 private:
  std::function<HRESULT(Args...)> fn_;
};

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler,
                               IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                  IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using ContentLoading =
    Handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
            ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using ScriptDialogOpening = Handler<ICoreWebView2ScriptDialogOpeningEventHandler,
                                    IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                                    ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs*>;
using ProcessFailed =
    Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
            ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// Hands `handler` to `call` (which takes its own reference when it keeps it) and gives up ours.
template <typename H, typename Call>
HRESULT with_handler(H* handler, Call&& call) {
  const HRESULT result = call(handler);
  handler->Release();
  return result;
}

// Holds one reference to an interface and releases it.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  // Takes a reference of its own.
  static ComRef share(T* p) {
    ComRef ref;
    ref.p_ = p;
    if (p != nullptr) p->AddRef();
    return ref;
  }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: the slot a call fills with a reference it hands over.
  T** put() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace morvenline::framework::webview2
