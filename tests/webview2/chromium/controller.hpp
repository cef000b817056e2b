#pragma once
// The engine's controller (ICoreWebView2Controller): the Chromium window of one web view, placed
// over the parent window's client area where the backend puts its bounds, minimized while hidden.
#include "com.hpp"
#include "web_view.hpp"

namespace morvenline::chromium_engine {

class Controller final
    : public Com<Controller, ICoreWebView2Controller, IID_ICoreWebView2Controller> {
 public:
  Controller(HWND parent, std::shared_ptr<Browser> browser);
  ~Controller();

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  MORVENLINE_NOT_USED(get_ZoomFactor, double*)
  MORVENLINE_NOT_USED(put_ZoomFactor, double)
  MORVENLINE_NOT_USED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_ZoomFactorChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(SetBoundsAndZoomFactor, RECT, double)
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  MORVENLINE_NOT_USED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_MoveFocusRequested, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_GotFocus, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_LostFocus, EventRegistrationToken)
  // Kept, never raised: the keys reach Chromium's window, not the engine.
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override {
    return accelerator_key_pressed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    return accelerator_key_pressed_.remove(token);
  }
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
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed_;
};

}  // namespace morvenline::chromium_engine
