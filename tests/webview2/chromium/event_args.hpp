#pragma once
// The arguments of the engine's events: navigation, page messages, new windows, script dialogs and
// process failures (engine_kit/event_args.hpp); and the engine's own part, the deferral that lets
// the backend answer after its handler returned.
#include <functional>
#include <optional>
#include <string>

#include "com.hpp"
#include "engine_kit/event_args.hpp"

namespace morvenline::chromium_engine {

// Completes once: the first Complete runs `done` (on the calling thread).
class Deferral final : public Com<Deferral, ICoreWebView2Deferral, IID_ICoreWebView2Deferral> {
 public:
  // Keeps `owner` (the event's arguments) alive as long as itself.
  Deferral(std::function<void()> done, IUnknown* owner) : done_(std::move(done)), owner_(owner) {
    if (owner_ != nullptr) owner_->AddRef();
  }
  ~Deferral() {
    if (owner_ != nullptr) owner_->Release();
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    auto done = std::move(done_);
    done_ = nullptr;
    done();
    return S_OK;
  }

 private:
  std::function<void()> done_;
  IUnknown* owner_;
};

// An event the backend may defer: done runs once the handlers returned without a deferral, or when
// the deferral taken completes.
struct Deferrable {
  bool deferred = false;
  std::function<void()> done;
  HRESULT take(ICoreWebView2Deferral** deferral, IUnknown* owner) {
    if (deferral == nullptr) return E_POINTER;
    if (deferred) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    deferred = true;
    *deferral = new Deferral(
        [this] {
          if (done) done();
        },
        owner);
    return S_OK;
  }
  void handlers_returned() {
    if (!deferred && done) done();
  }
};

using engine_kit::ContentLoadingArgs;
using engine_kit::NavigationCompletedArgs;
using engine_kit::NavigationStartingArgs;
using engine_kit::ProcessFailedArgs;
using engine_kit::WebMessageArgs;
using NewWindowArgs = engine_kit::NewWindowArgs<Deferrable>;

// What the backend answered a script dialog, sent to Chromium once the event is done.
struct DialogAnswer {
  bool accepted = false;
  std::optional<std::string> text;
  Deferrable deferrable;
  void accept() { accepted = true; }
  std::optional<std::string>& result_text() { return text; }
  HRESULT take(ICoreWebView2Deferral** deferral, IUnknown* owner) {
    return deferrable.take(deferral, owner);
  }
};
using ScriptDialogArgs = engine_kit::ScriptDialogArgs<DialogAnswer>;

// How a navigation Chromium did not complete ends.
inline constexpr COREWEBVIEW2_WEB_ERROR_STATUS navigation_aborted =
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;

}  // namespace morvenline::chromium_engine
