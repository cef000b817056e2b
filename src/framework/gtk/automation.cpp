/*
 * Lets a WebDriver automation session drive the application's web views. enable_automation allows
 * automation on the web context and listens for session starts. Each session gets the product name
 * and package version, plus a create-web-view handler. That handler gives out window main's web
 * view once, then a new window loading about:blank for each further request.
 */
#include "automation.hpp"

#include <string>

#include "core/test_seams.hpp"
#include "windows.hpp"

namespace morvenline::framework {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  App& app = *static_cast<App*>(data);
  // The flag is static, so it is shared by every session in the process. Main's view is handed out
  // at most once, and the flag is spent even when no "main" web view exists at that first request.
  static bool main_given = false;
  if (!main_given) {
    main_given = true;
    auto main = app.webviews.find("main");
    if (main != app.webviews.end()) return main->second.view;
  }
  // Also process-wide, so the labels never repeat across sessions: Automation-1, Automation-2, and
  // so on.
  static int counter = 0;
  WindowOptions options;
  options.label = "Automation-" + std::to_string(++counter);
  options.title = app.context.config.product_name;
  // A failed window creation reports nullptr to the session.
  if (!create_webview_window(app, options, "about:blank").ok()) return nullptr;
  return app.webviews[options.label].view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  App& app = *static_cast<App*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app.context.config.product_name.c_str());
  webkit_application_info_set_version(info, app.context.package.major, app.context.package.minor,
                                      app.context.package.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The handler keeps a pointer to app, which must outlive the session.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &app);
}

}  // namespace

bool automation_requested() {
  return test_seams().automation;
}

void enable_automation(App& app) {
  webkit_web_context_set_automation_allowed(app.web_context, TRUE);
  g_signal_connect(app.web_context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace morvenline::framework
