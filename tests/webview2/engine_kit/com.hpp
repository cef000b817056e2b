#pragma once
// The COM plumbing both test engines share: their classes' reference counting and QueryInterface
// (the backend's own, over the one interface a class implements), a reference holder, the lists of
// handlers the backend subscribes to an event, and the engine's texts.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"
#include "webview2/com_handler.hpp"
#include "webview2/text.hpp"

namespace morvenline::engine_kit {

// One COM object of an engine implementing `Interface`, known by `iid`; `Object`, the class that
// derives from it, is deleted with the last Release.
template <typename Object, typename Interface, const IID& iid>
using Com = framework::webview2::ComObject<Object, Interface, iid>;

// An interface method the backend does not call.
#define MORVENLINE_NOT_USED(name, ...)                   \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { \
    return E_NOTIMPL;                                    \
  }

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

// Hands out one more reference to `object` through `out`.
template <typename Interface, typename T>
HRESULT give_ref(const Ref<T>& object, Interface** out) {
  if (out == nullptr) return E_POINTER;
  *out = object.get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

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
  // Calls every handler subscribed now, in subscription order; gives the first failure.
  template <typename Sender, typename Args>
  HRESULT fire(Sender* sender, Args* args) {
    return fire_each(sender, args, [](const auto& invoke) { return invoke(); });
  }
  // The same, each call made through `around` (which gets the call and gives its result).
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
  std::size_t size() const { return entries_.size(); }
  std::size_t removed() const { return removed_; }
  void clear() { entries_.clear(); }

 private:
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

// A BOOL out parameter.
inline HRESULT give_bool(bool value, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// Any other plain out parameter (an id, a kind, a status).
template <typename T>
HRESULT give_value(const T& value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace morvenline::engine_kit
