/*
 * Implements ICoreWebView2EnvironmentOptions as a plain store: each put keeps the value and each
 * get hands it back. The build stops without MORVENLINE_WEBVIEW2_TARGET_VERSION, which gives the
 * target compatible version its start value. The other fields start empty or FALSE.
 */
#include "environment_options.hpp"

#include <string>

#include "com_handler.hpp"
#include "text.hpp"

#ifndef MORVENLINE_WEBVIEW2_TARGET_VERSION
#error \
    "the build names the runtime version of the WebView2 SDK (MORVENLINE_WEBVIEW2_TARGET_VERSION)"
#endif

namespace morvenline::framework::webview2 {

namespace {

class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions,
                       IID_ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give_engine_text(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null text is kept as an empty string, so a later get never needs to handle a null.
    arguments_ = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return give_engine_text(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_engine_text(version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    version_ = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    // A null out-pointer gets E_POINTER and nothing is written.
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::wstring arguments_;
  std::wstring language_;
  // The only field with a non-empty start value. A put replaces it, and a null put empties it.
  std::wstring version_ = MORVENLINE_WEBVIEW2_TARGET_VERSION;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

ICoreWebView2EnvironmentOptions* new_environment_options() {
  return new EnvironmentOptions();
}

}  // namespace morvenline::framework::webview2
