/*
 * Backs the controller's properties with the Chromium window of one page target. Each setter that
 * affects placement stores its value and calls place, which sends Browser.setWindowBounds over the
 * browser's DevTools connection. Setters and MoveFocus give ERROR_INVALID_STATE once the web view
 * is closed, while the getters keep returning the stored values. window_id stays 0 until the
 * environment learns the window, and until then place sends nothing. Close and the destructor both
 * close the shared web view; Close also drops the AcceleratorKeyPressed handlers first.
 */
#include "controller.hpp"

#include "rules.hpp"

namespace morvenline::chromium_engine {

namespace {
// Given by the setters, MoveFocus and get_CoreWebView2 once the web view is closed.
constexpr HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

Controller::Controller(HWND parent, std::shared_ptr<Browser> browser)
    : parent_(parent), view_(Ref<WebView>::adopt(new WebView(std::move(browser)))) {}

Controller::~Controller() {
  // A controller released without Close still closes its web view here.
  view_->close();
}

void Controller::place() {
  WebView& view = *view_.get();
  // Nothing is sent once the view is closed or the browser is gone, or before the window id is
  // known.
  if (view.closed || !view.browser->alive || window_id == 0) return;
  if (!visible_) {
    // While hidden the window is only minimized; the stored bounds stay for the next show.
    view.browser->cdp->call("", "Browser.setWindowBounds",
                            {{"windowId", window_id}, {"bounds", {{"windowState", "minimized"}}}});
    return;
  }
  POINT origin{bounds_.left, bounds_.top};
  // Bounds are in the parent's client coordinates and Chromium wants screen ones, so the top-left
  // corner is converted. For example, left 10 and top 20 in a parent whose client area starts at
  // screen (40, 71) give an origin of (50, 91).
  if (parent_ != nullptr) ClientToScreen(parent_, &origin);
  json bounds = {{"windowState", "normal"}};
  const LONG width = bounds_.right - bounds_.left;
  const LONG height = bounds_.bottom - bounds_.top;
  // An empty or inverted rectangle, such as the default all-zero bounds, only restores the window
  // to normal without moving it. {0, 0, 780, 560} gives width 780 and height 560, and all four
  // values are sent.
  if (width > 0 && height > 0) {
    bounds["left"] = origin.x;
    bounds["top"] = origin.y;
    bounds["width"] = width;
    bounds["height"] = height;
  }
  view.browser->cdp->call("", "Browser.setWindowBounds",
                          {{"windowId", window_id}, {"bounds", std::move(bounds)}});
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (visible == nullptr) return E_POINTER;
  *visible = visible_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  if (view_->closed) return invalid_state;
  visible_ = visible != FALSE;
  place();
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (bounds == nullptr) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (view_->closed) return invalid_state;
  bounds_ = bounds;
  place();
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
  WebView& view = *view_.get();
  if (view.closed) return invalid_state;
  if (view.browser->alive)
    view.browser->cdp->call("", "Target.activateTarget", {{"targetId", view.target_id}});
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  if (view_->closed) return invalid_state;
  parent_ = parent;
  place();
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  if (view_->closed) return invalid_state;
  place();
  return S_OK;
}

HRESULT Controller::Close() {
  if (view_->closed) return S_OK;
  // Closing from inside a handler raised for this same view goes on, but it is recorded as a
  // broken rule.
  if (handler_running() && running_handler_web_view() == view_.get()) {
    record_broken_rule("a controller was closed inside its own web view's " + running_handler() +
                       " handler");
  }
  accelerator_key_pressed.clear();
  view_->close();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
  if (view == nullptr) return E_POINTER;
  if (view_->closed) return invalid_state;
  // The caller gets a reference of its own, as COM getters hand out.
  view_->AddRef();
  *view = view_.get();
  return S_OK;
}

}  // namespace morvenline::chromium_engine
