#pragma once
// The engine's controller (ICoreWebView2Controller): the Chromium window of one web view, placed
// over the parent window's client area where the backend puts its bounds, minimized while hidden.
// Its AcceleratorKeyPressed handlers are kept, never raised: the keys reach Chromium's window, not
// the engine.
#include "com.hpp"
#include "engine_kit/web_view.hpp"
#include "web_view.hpp"

namespace morvenline::chromium_engine {

class Controller final : public engine_kit::ControllerEvents<Controller> {
 public:
  Controller(HWND parent, std::shared_ptr<Browser> browser);
  ~Controller();

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;

  WebView& view() { return *view_.get(); }
  int window_id = 0;  // Chromium's window of the page target
  // Puts Chromium's window where the bounds are on screen, or minimizes it while hidden.
  void place();

 private:
  HWND parent_;
  RECT bounds_{};
  bool visible_ = true;
  Ref<WebView> view_;
};

}  // namespace morvenline::chromium_engine
