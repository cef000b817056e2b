// Building the application and running its event loop on Win32 + WebView2 (builder.hpp).
//
// The engine interfaces the backend uses (and a stand-in engine implements):
//   ICoreWebView2Environment            CreateCoreWebView2Controller, CreateWebResourceResponse
//   ICoreWebView2Controller             get_CoreWebView2, put_Bounds, get_Bounds, put_IsVisible,
//                                       MoveFocus, NotifyParentWindowPositionChanged, Close
//   ICoreWebView2                       get_Settings, get_Source, Navigate, Reload,
//                                       AddScriptToExecuteOnDocumentCreated, ExecuteScript,
//                                       PostWebMessageAsString, AddWebResourceRequestedFilter,
//                                       add_WebResourceRequested, add_WebMessageReceived,
//                                       add_ContentLoading, add_NewWindowRequested,
//                                       add_ScriptDialogOpening, add_ProcessFailed,
//                                       OpenDevToolsWindow
//   ICoreWebView2Settings               put_IsScriptEnabled, put_IsWebMessageEnabled,
//                                       put_AreDefaultContextMenusEnabled,
//                                       put_AreDefaultScriptDialogsEnabled, put_AreDevToolsEnabled,
//                                       put_IsZoomControlEnabled
//   ICoreWebView2WebResourceRequestedEventArgs   get_Request, put_Response
//   ICoreWebView2WebResourceRequest     get_Uri
//   ICoreWebView2WebResourceResponse    (made by the environment, handed back as it is)
//   ICoreWebView2WebMessageReceivedEventArgs     get_Source, TryGetWebMessageAsString
//   ICoreWebView2ContentLoadingEventArgs         (not read)
//   ICoreWebView2NewWindowRequestedEventArgs     put_Handled
//   ICoreWebView2ScriptDialogOpeningEventArgs    get_Kind, get_Message, get_DefaultText,
//                                                put_ResultText, Accept, GetDeferral
//   ICoreWebView2Deferral               Complete
//   ICoreWebView2ProcessFailedEventArgs get_ProcessFailedKind
// and it hands the engine these of its own: ICoreWebView2EnvironmentOptions and the handlers
// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
// ICoreWebView2ExecuteScriptCompletedHandler, ICoreWebView2WebResourceRequestedEventHandler,
// ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2ContentLoadingEventHandler,
// ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2ScriptDialogOpeningEventHandler,
// ICoreWebView2ProcessFailedEventHandler.
// Every completion handler may be called at once, inside the call that takes it, or later from
// the message loop. While one of these handlers runs the engine delivers nothing else: no modal
// dialog, nested message loop or controller Close runs inside one (such work is posted to the main
// loop and answered after the handler has returned).
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "app/app_lifecycle.hpp"
#include "bring_to_front.hpp"
#include "core/builder.hpp"
#include "core/single_instance.hpp"
#include "core_commands.hpp"
#include "engine_loader.hpp"
#include "environment.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"
#include "missing_runtime.hpp"
#include "text.hpp"
#include "windows.hpp"

namespace morvenline::framework {

namespace {

Outcome<Done> no_runtime(const App& app, const std::string& why) {
  webview2::show_missing_runtime_dialog(app.context.config.product_name);
  return failure<Done, std::string>("the WebView2 runtime could not be found: " + why);
}

}  // namespace

Outcome<Done> run_application(Builder builder, AppContext context) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    return failure<Done, std::string>(webview2::failed_step("initialise COM", com));
  }
  if (hand_over_to_running_copy(context.config.identifier)) {
    std::fflush(nullptr);
    std::exit(0);
  }
  if (auto queue = webview2::start_main_queue(); !queue.ok()) return queue;
  // Lives until the process ends: the message loop's callbacks refer to it.
  auto* app = new App();
  app->context = std::move(context);
  app->core_plugins = webview2::make_core_plugins();
  app->plugins = std::move(builder.plugins);
  app->command_handler = std::move(builder.command_handler);
#ifdef MORVENLINE_DEV_SERVER
  app->origin = dev_server_origin(app->context);
#else
  app->origin = webview2::local_origin;
#endif

  auto engine = webview2::find_engine();
  if (!engine.ok()) return no_runtime(*app, engine.error());
  app->engine = engine.value();
  auto environment = webview2::create_environment(*app);
  if (!environment.ok()) {
    const auto& error = environment.error();
    if (error.fault == webview2::EnvironmentFault::no_runtime) return no_runtime(*app, error.text);
    return failure<Done, std::string>(error.text);
  }

  // Before the first window (the missing-runtime dialog keeps the awareness of the manifest).
  webview2::use_per_monitor_dpi();
  if (auto set_up = set_up_plugins(*app, builder); !set_up.ok()) return set_up;

  if (auto opened = open_configured_windows(*app); !opened.ok()) return opened;
  answer_later_copies([app] {
    if (auto main = app->windows.find("main"); main != app->windows.end())
      webview2::bring_to_front(main->second.window);
  });

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  run_exit_hooks(*app);
  if (!app->fatal_error.empty()) return failure<Done, std::string>(app->fatal_error);
  std::fflush(nullptr);
  std::exit(app->exit_code);
}

}  // namespace morvenline::framework
