#pragma once
// The web view's settings: every value the backend puts is kept, in order, and the ones the engine
// acts on are read by the web view (scripts, web messages, the engine's own script dialogs).
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com.hpp"

namespace morvenline::chromium_engine {

class Settings final : public Com<Settings, ICoreWebView2Settings, IID_ICoreWebView2Settings> {
 public:
#define MORVENLINE_CHROMIUM_SETTING(name)                      \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
    return get(#name, value);                                  \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
    return put(#name, value);                                  \
  }
  MORVENLINE_CHROMIUM_SETTING(IsScriptEnabled)
  MORVENLINE_CHROMIUM_SETTING(IsWebMessageEnabled)
  MORVENLINE_CHROMIUM_SETTING(AreDefaultScriptDialogsEnabled)
  MORVENLINE_CHROMIUM_SETTING(IsStatusBarEnabled)
  MORVENLINE_CHROMIUM_SETTING(AreDevToolsEnabled)
  MORVENLINE_CHROMIUM_SETTING(AreDefaultContextMenusEnabled)
  MORVENLINE_CHROMIUM_SETTING(AreHostObjectsAllowed)
  MORVENLINE_CHROMIUM_SETTING(IsZoomControlEnabled)
  MORVENLINE_CHROMIUM_SETTING(IsBuiltInErrorPageEnabled)
#undef MORVENLINE_CHROMIUM_SETTING

  // A setting's value now (every setting starts TRUE, as the runtime's do).
  bool value(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() || it->second;
  }
  const std::vector<std::pair<std::string, bool>>& puts() const {
    return puts_;
  }
  // Called after each put with the setting's name (the web view applies scripts being off).
  std::function<void(const std::string& name)> changed;

 private:
  HRESULT get(const char* name, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value(name) ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT put(const char* name, BOOL on) {
    values_[name] = on != FALSE;
    puts_.emplace_back(name, on != FALSE);
    if (changed) changed(name);
    return S_OK;
  }
  std::map<std::string, bool> values_;
  std::vector<std::pair<std::string, bool>> puts_;
};

}  // namespace morvenline::chromium_engine
