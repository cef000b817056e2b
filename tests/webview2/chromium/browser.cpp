/*
 * Starts a Chromium process under Wine for a user data folder, or reuses one, and connects to it
 * over the DevTools protocol. start_browser reuses a live Browser with the same folder; otherwise
 * it launches the program with debugging port 0 and waits on a detached thread for
 * DevToolsActivePort. It then connects a Cdp, and on the UI thread registers the Browser and runs
 * connected. connected subscribes to browser events and collects the page targets that already
 * exist before calling done. Events that carry a session go to that session; popups and crashes go
 * to the matching web view. Each connection also sits in a list under closing_lock, which an exit
 * handler closes and on_browser_closed removes from.
 */
#include "browser.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ui_queue.hpp"
#include "web_view.hpp"
#include "webview2/text.hpp"

namespace morvenline::chromium_engine {

namespace {

using framework::webview2::narrow;
using framework::webview2::widen;

// Time for the port file to appear, polled every 50 ms, so about 600 reads at most.
constexpr auto start_time_limit = std::chrono::seconds(30);

// Weak pointers, so the registry keeps no browser alive. Entries are added only by a task posted
// to the UI thread, and expired ones are skipped on lookup, never removed.
std::vector<std::weak_ptr<Browser>>& browsers() {
  static std::vector<std::weak_ptr<Browser>> all;
  return all;
}

// Every browser still running is closed when the process ends.
// Kept for the whole process (never destroyed): the end of the process still reads them.
std::mutex& closing_lock = *new std::mutex;
// Strong references to every open connection, guarded by closing_lock; added on connect and
// removed when the browser closes.
std::vector<std::shared_ptr<Cdp>>& connections() {
  static auto* all = new std::vector<std::shared_ptr<Cdp>>;
  return *all;
}
void close_browsers_at_exit() {
  // Copies the list under the lock and closes outside it, so the lock is not held while each close
  // waits up to 3000 ms.
  std::vector<std::shared_ptr<Cdp>> open;
  {
    std::lock_guard<std::mutex> hold(closing_lock);
    open = connections();
  }
  for (auto& cdp : open) cdp->close_browser(3000);
}

// Uses Wine's kernel32 export, found at run time. Without that export the path is used unchanged,
// and a null result gives an empty path, which start_browser reports as file not found. The
// returned buffer is freed from the process heap.
std::wstring windows_path_of(const std::string& unix_path) {
  using ToDos = WCHAR*(CDECL*)(const char*);
  auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (to_dos == nullptr) return widen(unix_path);
  WCHAR* dos = to_dos(unix_path.c_str());
  if (dos == nullptr) return L"";
  std::wstring path(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}

std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A command-line argument, quoted the way the Windows command line is split again.
std::wstring quoted(const std::wstring& argument) {
  // Only arguments with a space, tab or quote are wrapped, and each inner quote gets a backslash:
  // --a=x y becomes "--a=x y".
  if (argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

struct Endpoint {
  int port = 0;
  std::string path;
};

// The DevToolsActivePort file Chromium writes into its user data folder: the port, then the
// browser endpoint's path.
bool read_endpoint(const std::wstring& folder, Endpoint& endpoint) {
  std::ifstream in(std::filesystem::path(folder + L"\\DevToolsActivePort"));
  if (!in) return false;
  std::string port_line;
  std::string path_line;
  if (!std::getline(in, port_line) || !std::getline(in, path_line)) return false;
  // Trailing carriage returns and spaces are stripped from the path line.
  while (!path_line.empty() && (path_line.back() == '\r' || path_line.back() == ' '))
    path_line.pop_back();
  endpoint.port = std::atoi(port_line.c_str());
  endpoint.path = path_line;
  // A file such as "38211" then "/devtools/browser/..." gives port 38211. Port 0 or an empty path
  // counts as not written yet, and the caller tries again.
  return endpoint.port > 0 && !endpoint.path.empty();
}

void on_browser_event(Browser& browser, const std::string& session, const std::string& method,
                      const json& params) {
  // Session events go to that session's handler; events for unknown sessions are dropped.
  if (!session.empty()) {
    auto it = browser.sessions.find(session);
    if (it != browser.sessions.end()) session_event(*it->second, method, params);
    return;
  }
  // Only new page targets with an opener count: the new window is given to the view whose target
  // opened it.
  if (method == "Target.targetCreated") {
    const json& info = params.value("targetInfo", json::object());
    const std::string opener = info.value("openerId", "");
    if (opener.empty() || info.value("type", "") != "page") return;
    for (WebView* view : browser.web_views) {
      if (target_of(*view) == opener) return new_window_opened(*view, info);
    }
  } else if (method == "Target.targetCrashed") {
    const std::string target = params.value("targetId", "");
    for (WebView* view : browser.web_views) {
      if (target_of(*view) == target) return renderer_gone(*view);
    }
  }
}

// `alive` false keeps start_browser from reusing this browser.
void on_browser_closed(const std::shared_ptr<Browser>& browser) {
  browser->alive = false;
  {
    std::lock_guard<std::mutex> hold(closing_lock);
    auto& open = connections();
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (*it == browser->cdp) {
        open.erase(it);
        break;
      }
    }
  }
  // The views are copied first, since browser_gone may change browser->web_views while the loop
  // runs.
  const auto views = browser->web_views;
  for (WebView* view : views) browser_gone(*view);
}

// Connected: browser-level watching, then the environment's completion.
void connected(std::shared_ptr<Browser> browser,
               std::function<void(HRESULT, std::shared_ptr<Browser>)> done) {
  // The Cdp handlers capture a weak pointer, so they do not keep the Browser that owns the Cdp
  // alive.
  std::weak_ptr<Browser> weak = browser;
  browser->cdp->start(
      [weak](const std::string& session, const std::string& method, const json& params) {
        if (auto live = weak.lock()) on_browser_event(*live, session, method, params);
      },
      [weak] {
        if (auto live = weak.lock()) on_browser_closed(live);
      });
  // Discovery makes Target.targetCreated arrive. getTargets records the page targets that already
  // exist, such as about:blank, before done is called.
  browser->cdp->call("", "Target.setDiscoverTargets", {{"discover", true}});
  browser->cdp->call("", "Target.getTargets", json::object(),
                     [browser, done](const json& result, const std::string& error) {
                       if (!error.empty()) return done(E_FAIL, nullptr);
                       const json targets = result.value("targetInfos", json::array());
                       for (const auto& info : targets) {
                         if (info.value("type", "") == "page")
                           browser->startup_targets.push_back(info.value("targetId", ""));
                       }
                       done(S_OK, browser);
                     });
}

}  // namespace

// When the last owner lets go, the browser is closed with a 3000 ms limit.
Browser::~Browser() {
  if (cdp && cdp->open()) cdp->close_browser(3000);
}

// Empty when the export is missing or the conversion fails; start_browser turns that into path not
// found.
std::string unix_path_of(const std::wstring& windows_path) {
  using ToUnix = char*(CDECL*)(const WCHAR*);
  auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return "";
  char* unix = to_unix(windows_path.c_str());
  if (unix == nullptr) return "";
  std::string path(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

// MORVENLINE_CHROMIUM overrides the default program path.
std::string browser_program() {
  const std::string chosen = environment_text("MORVENLINE_CHROMIUM");
  return chosen.empty() ? std::string("/usr/bin/chromium") : chosen;
}

HRESULT start_browser(const std::wstring& user_data_folder, const std::wstring& extra_arguments,
                      std::function<void(HRESULT, std::shared_ptr<Browser>)> done) {
  // Reuse needs the same folder and a browser not yet closed. done is still posted to the UI
  // thread, so it never runs inside this call.
  for (auto& weak : browsers()) {
    auto running = weak.lock();
    if (running && running->alive && running->user_data_folder == user_data_folder) {
      post_to_ui([running, done] { done(S_OK, running); });
      return S_OK;
    }
  }
  const std::wstring program = windows_path_of(browser_program());
  if (program.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const std::string profile = unix_path_of(user_data_folder);
  if (profile.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  // A failure here, for example because the folder exists, is not checked.
  CreateDirectoryW(user_data_folder.c_str(), nullptr);
  // A port file of an earlier run is not this browser's.
  DeleteFileW((user_data_folder + L"\\DevToolsActivePort").c_str());

  // Under Wine a Unix program is started detached (its process handle tells nothing), so the
  // browser is not watched from here: the engine closes it (Browser.close) when the last
  // environment lets go of it and when the process ends; a process that is killed leaves it to
  // whoever killed it (the harness ends the browser of its profile folder).
  std::wstring command = quoted(program);
  // Port 0 lets Chromium choose a free port, which it reports in DevToolsActivePort.
  for (const wchar_t* flag :
       {L"--remote-debugging-port=0", L"--no-first-run", L"--no-default-browser-check",
        L"--disable-background-networking", L"--disable-component-update", L"--disable-sync",
        L"--no-sandbox", L"--disable-gpu", L"--password-store=basic",
        L"--disable-features=Translate,MediaRouter,OptimizationHints",
        // No host name resolves but the loopback ones: nothing reaches another machine.
        L"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE *.localhost, "
        L"EXCLUDE 127.0.0.1"}) {
    command += L" " + quoted(flag);
  }
  command += L" " + quoted(L"--user-data-dir=" + widen(profile));
  if (environment_text("MORVENLINE_CHROMIUM_HEADLESS") == "1") command += L" --headless";
  // Extra arguments are appended as given, without quoting.
  if (!extra_arguments.empty()) command += L" " + extra_arguments;
  command += L" about:blank";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // The browser's end is the connection's end.
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);

  // Registers the exit handler once per process, on the first launch that succeeds.
  static const bool closing_registered = std::atexit(close_browsers_at_exit) == 0;
  (void)closing_registered;
  // The wait runs off the UI thread, and every outcome reaches done through post_to_ui. A timeout
  // gives ERROR_TIMEOUT, and a failed connection gives E_FAIL.
  std::thread([user_data_folder, done] {
    const auto end = std::chrono::steady_clock::now() + start_time_limit;
    Endpoint endpoint;
    while (!read_endpoint(user_data_folder, endpoint)) {
      if (std::chrono::steady_clock::now() >= end) {
        std::fprintf(stderr, "chromium engine: the browser wrote no DevToolsActivePort in %s\n",
                     narrow(user_data_folder).c_str());
        post_to_ui([done] { done(HRESULT_FROM_WIN32(ERROR_TIMEOUT), nullptr); });
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto cdp = Cdp::connect(endpoint.port, endpoint.path);
    if (!cdp.ok()) {
      std::fprintf(stderr, "chromium engine: %s\n", cdp.error().c_str());
      post_to_ui([done] { done(E_FAIL, nullptr); });
      return;
    }
    // The connection joins the exit list at once, so it is closed at exit even if the UI task
    // never runs. The Browser becomes findable in browsers() only on the UI thread.
    auto browser = std::make_shared<Browser>();
    browser->user_data_folder = user_data_folder;
    browser->cdp = cdp.value();
    {
      std::lock_guard<std::mutex> hold(closing_lock);
      connections().push_back(browser->cdp);
    }
    post_to_ui([browser, done] {
      browsers().push_back(browser);
      connected(browser, done);
    });
  }).detach();
  return S_OK;
}

}  // namespace morvenline::chromium_engine
