/*
 * Hooks three signals of a web view: key presses (Ctrl+P, Alt+Left, Alt+Right), the page's own
 * print request and the context menu. Every print path ends in carry_out. It takes a reference on
 * the operation, logs failures, and runs the installed runner or else the system dialog. The
 * reference is released on "finished" when printing started, and at once when it did not. The
 * runner is one file-wide pointer, read again on each print.
 */
#include "page_commands.hpp"

#include <cstdio>

namespace morvenline::framework {

namespace {

// Works on a copy of the operation's settings, or on new ones, so that the folder default can be
// added before the dialog opens. The local reference goes once the settings have been handed over.
bool run_print_dialog(WebKitPrintOperation* operation, GtkWindow* parent) {
  GtkPrintSettings* given = webkit_print_operation_get_print_settings(operation);
  GtkPrintSettings* settings = given ? gtk_print_settings_copy(given) : gtk_print_settings_new();
  default_print_to_file_folder(settings);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  return webkit_print_operation_run_dialog(operation, parent) ==
         WEBKIT_PRINT_OPERATION_RESPONSE_PRINT;
}

// Null means the system print dialog.
PrintRunner print_runner = nullptr;

// A null error is logged with an empty message.
void on_print_failed(WebKitPrintOperation*, GError* error, gpointer) {
  std::fprintf(stderr, "the page could not be printed: %s\n",
               error != nullptr ? error->message : "");
}

void on_print_finished(WebKitPrintOperation* operation, gpointer) {
  g_object_unref(operation);
}

// The operation is kept until its print has finished.
void carry_out(WebKitPrintOperation* operation, WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // print_page drops its own reference right after carry_out returns, so without this one the
  // operation could go before it emits "finished".
  g_object_ref(operation);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), nullptr);
  const PrintRunner run = print_runner != nullptr ? print_runner : run_print_dialog;
  if (run(operation, parent)) {
    // Connected only once printing has started; when it has not, the reference is dropped straight
    // away.
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), nullptr);
  } else {
    g_object_unref(operation);
  }
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  // Lock keys fall outside the mask, and the keyval is lowered, so Ctrl+P still matches with Caps
  // Lock on (keyval P). Ctrl+Shift+P does not match, because the modifiers must be exactly
  // Control.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == GDK_CONTROL_MASK && gdk_keyval_to_lower(event->keyval) == GDK_KEY_p) {
    print_page(view);
    return TRUE;
  }
  if (modifiers == GDK_MOD1_MASK &&
      (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left)) {
    if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    // The key is consumed even when there is no page to go back to.
    return TRUE;
  }
  if (modifiers == GDK_MOD1_MASK &&
      (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right)) {
    if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
    return TRUE;
  }
  return FALSE;
}

// The page's window.print().
gboolean on_print_requested(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  carry_out(operation, view);
  // TRUE tells the engine the print is handled here, so its own default handling does not run as
  // well.
  return TRUE;
}

void on_print_activated(GSimpleAction*, GVariant*, gpointer view) {
  print_page(WEBKIT_WEB_VIEW(view));
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  // Editable areas keep the engine's menu as it is, with no Print item.
  if (webkit_hit_test_result_context_is_editable(hit)) return FALSE;
  GSimpleAction* action = g_simple_action_new("print-page", nullptr);
  // Tied to the view, so the handler disconnects when the view is destroyed.
  g_signal_connect_object(action, "activate", G_CALLBACK(on_print_activated), view,
                          GConnectFlags(0));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), "_Print…", nullptr));
  g_object_unref(action);
  return FALSE;  // the menu shows, with the engine's own items
}

}  // namespace

void default_print_to_file_folder(GtkPrintSettings* settings) {
  // A file or folder already named stays as it is.
  if (gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI) ||
      gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR))
    return;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR,
                         documents ? documents : g_get_home_dir());
}

void set_print_runner(PrintRunner runner) {
  print_runner = runner;
}

void print_page(WebKitWebView* view) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  carry_out(operation, view);
  // Drops the reference from webkit_print_operation_new; carry_out's own reference keeps the
  // operation alive while it prints.
  g_object_unref(operation);
}

void attach_page_commands(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print_requested), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace morvenline::framework
