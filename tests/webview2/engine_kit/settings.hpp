#pragma once
// The web view's settings (ICoreWebView2Settings): every setting starts TRUE, as the runtime's do;
// every value the backend puts is kept, in order, and the engine hears of each put.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine_kit/com.hpp"

namespace morvenline::engine_kit {

class Settings final : public Com<Settings, ICoreWebView2Settings, IID_ICoreWebView2Settings> {
 public:
#define MORVENLINE_ENGINE_SETTING(name)                      \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* out) override { \
    return give_bool(value(#name), out);                     \
  }                                                          \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL on) override {   \
    return put(#name, on);                                   \
  }
  MORVENLINE_ENGINE_SETTING(IsScriptEnabled)
  MORVENLINE_ENGINE_SETTING(IsWebMessageEnabled)
  MORVENLINE_ENGINE_SETTING(AreDefaultScriptDialogsEnabled)
  MORVENLINE_ENGINE_SETTING(IsStatusBarEnabled)
  MORVENLINE_ENGINE_SETTING(AreDevToolsEnabled)
  MORVENLINE_ENGINE_SETTING(AreDefaultContextMenusEnabled)
  MORVENLINE_ENGINE_SETTING(AreHostObjectsAllowed)
  MORVENLINE_ENGINE_SETTING(IsZoomControlEnabled)
  MORVENLINE_ENGINE_SETTING(IsBuiltInErrorPageEnabled)
#undef MORVENLINE_ENGINE_SETTING

  // A setting's value now.
  bool value(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() || it->second;
  }
  const std::vector<std::pair<std::string, bool>>& puts() const {
    return puts_;
  }
  // Called after each put with the setting's name and its value.
  std::function<void(const std::string& name, bool on)> changed;

 private:
  HRESULT put(const char* name, BOOL on) {
    values_[name] = on != FALSE;
    puts_.emplace_back(name, on != FALSE);
    if (changed) changed(name, on != FALSE);
    return S_OK;
  }
  std::map<std::string, bool> values_;
  std::vector<std::pair<std::string, bool>> puts_;
};

}  // namespace morvenline::engine_kit
