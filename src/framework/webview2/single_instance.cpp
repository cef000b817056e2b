// One copy per user session on Windows (single_instance.hpp). The first copy holds a named mutex
// "Local\<identifier>" for its whole life and, once its window `main` exists, a message-only window
// of its own named after the identifier. A later copy finds the mutex taken, finds that window,
// lets the first copy take the foreground and asks it to present its window; the backend's
// windows need no name or class known to the other copy.
#include "core/single_instance.hpp"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "bring_to_front.hpp"
#include "text.hpp"

namespace morvenline::framework {

namespace {

constexpr const wchar_t* answer_class = L"MorvenlineLaterCopies";
constexpr UINT present_message = WM_APP + 1;
// A later copy started while the first is still starting waits this long for its window `main`.
constexpr auto answer_wait = std::chrono::seconds(10);
constexpr UINT answer_timeout_ms = 5000;

struct SingleInstance {
  std::wstring identifier;
  HANDLE mutex = nullptr;  // held until the process ends
  HWND answerer = nullptr;
  std::function<void()> present;
};

SingleInstance& state() {
  static SingleInstance instance;
  return instance;
}

LRESULT CALLBACK answer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != present_message) return DefWindowProcW(window, message, wparam, lparam);
  // Runs on the main thread, inside its message loop. Nothing may leave a window procedure by an
  // exception.
  try {
    if (state().present) state().present();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "presenting the window for a later copy failed: %s\n", e.what());
  }
  return 1;
}

HWND find_answerer(const std::wstring& identifier) {
  const auto deadline = std::chrono::steady_clock::now() + answer_wait;
  for (;;) {
    HWND found = FindWindowExW(HWND_MESSAGE, nullptr, answer_class, identifier.c_str());
    if (found || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

bool hand_over_to_running_copy(const std::string& identifier) {
  auto& instance = state();
  instance.identifier = webview2::widen(identifier);
  const std::wstring name = L"Local\\" + instance.identifier;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD created = GetLastError();
  if (mutex && created != ERROR_ALREADY_EXISTS) {
    instance.mutex = mutex;
    return false;
  }
  // Taken by another copy (a mutex of another user's copy in this session answers access denied).
  if (mutex) CloseHandle(mutex);
  if (!mutex && created != ERROR_ACCESS_DENIED) return false;

  if (HWND answerer = find_answerer(instance.identifier)) {
    DWORD first_copy = 0;
    GetWindowThreadProcessId(answerer, &first_copy);
    AllowSetForegroundWindow(first_copy);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(answerer, present_message, 0, 0, SMTO_ABORTIFHUNG, answer_timeout_ms,
                        &answer);
  }
  return true;
}

void answer_later_copies(std::function<void()> present) {
  auto& instance = state();
  instance.present = std::move(present);
  if (instance.answerer) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = answer_procedure;
  window_class.hInstance = module;
  window_class.lpszClassName = answer_class;
  RegisterClassExW(&window_class);
  instance.answerer = CreateWindowExW(0, answer_class, instance.identifier.c_str(), 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, module, nullptr);
  if (!instance.answerer)
    std::fprintf(stderr, "later copies cannot reach this one: its window failed (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
}

namespace webview2 {

void bring_to_front(HWND window) {
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  else
    ShowWindow(window, SW_SHOW);
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

}  // namespace webview2

}  // namespace morvenline::framework
