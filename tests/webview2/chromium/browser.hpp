#pragma once
// One Chromium of the engine: started on the user data folder an environment was given (one
// browser for each folder, as the runtime shares its browser process), driven over the DevTools
// protocol. Browser-level events are routed to the web views, session events to the web view of
// the session; when the connection ends, every web view learns that the browser is gone.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cdp.hpp"

namespace morvenline::chromium_engine {

class WebView;

struct Browser {
  std::wstring user_data_folder;  // as the environment was given it (a Windows path)
  std::shared_ptr<Cdp> cdp;
  bool alive = true;
  std::vector<WebView*> web_views;           // open ones, in creation order (not owned)
  std::map<std::string, WebView*> sessions;  // DevTools session -> web view
  std::vector<std::string> startup_targets;  // pages Chromium opened at start, closed later
  // The last environment, controller and web view let go of it: Chromium is closed.
  ~Browser();
};

// The environment's browser for the folder, started when there is none (or it is gone). `done`
// runs later on the UI thread with S_OK and the browser, or the failure. Fails at once (in the
// result) when the browser's program is not there.
HRESULT start_browser(const std::wstring& user_data_folder, const std::wstring& extra_arguments,
                      std::function<void(HRESULT, std::shared_ptr<Browser>)> done);

// The Unix path of a Windows path, through Wine ("" outside Wine).
std::string unix_path_of(const std::wstring& windows_path);

// The browser's program (MORVENLINE_CHROMIUM, default /usr/bin/chromium) as a Unix path.
std::string browser_program();

}  // namespace morvenline::chromium_engine
