#include "script_dialogs.hpp"

#include <string>

#include "core/dialog_text.hpp"
#include "plugins/common/modal_dialogs.hpp"

namespace morvenline::framework {

namespace {

// One engine dialog on screen. It holds a reference on the engine's dialog until it is answered;
// the web view may go first (its window closed), so it is only reached through a weak reference.
struct OpenDialog {
  WebKitScriptDialog* script = nullptr;
  GWeakRef view;
  GtkEntry* entry = nullptr;  // the prompt's text
  bool answered = false;
};

void answer(OpenDialog& open, bool ok) {
  if (open.answered) return;
  open.answered = true;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(open.script);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(open.script, ok);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok && open.entry) {
    // Left unset, the page gets null (Cancel).
    webkit_script_dialog_prompt_set_text(open.script, gtk_entry_get_text(open.entry));
  }
  if (auto* view = g_weak_ref_get(&open.view)) {
    webkit_script_dialog_close(open.script);
    g_object_unref(view);
  }
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  answer(*static_cast<OpenDialog*>(data), response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// However the dialog goes (answered, or with its window), the page gets its answer and the keys
// come back.
void on_destroy(GtkWidget*, gpointer data) {
  answer(*static_cast<OpenDialog*>(data), false);
  note_dialog_closed();
}

void release(gpointer data, GClosure*) {
  auto* open = static_cast<OpenDialog*>(data);
  g_weak_ref_clear(&open->view);
  webkit_script_dialog_unref(open->script);
  delete open;
}

// The dialog's message: the page's text bounded and cleaned (dialog_text.hpp), in a label that
// wraps anywhere (a text of one long word too) in a box no taller than half the screen, which
// scrolls when the text is taller. The message dialog's own labels stay empty and hidden.
void show_message(GtkMessageDialog* dialog, GtkWindow* parent, const char* text) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  GList* own = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = own; child; child = child->next) gtk_widget_hide(GTK_WIDGET(child->data));
  g_list_free(own);

  GtkWidget* label = gtk_label_new(bounded_dialog_text(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_can_focus(label, FALSE);  // the buttons keep the keys

  int screen_height = 600;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
  GdkMonitor* monitor = nullptr;
  if (parent && gtk_widget_get_realized(GTK_WIDGET(parent)))
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(parent)));
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle workarea{};
    gdk_monitor_get_workarea(monitor, &workarea);
    if (workarea.height > 0) screen_height = workarea.height;
  }
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), screen_height / 2);
  gtk_container_add(GTK_CONTAINER(scroller), label);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  gtk_widget_show_all(scroller);
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer data) {
  const App& app = *static_cast<const App*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const char* message = webkit_script_dialog_get_message(script);
  GtkWidget* widget = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, nullptr);
  GtkDialog* dialog = GTK_DIALOG(widget);
  const char* page = webkit_web_view_get_uri(view);
  const std::string title =
      script_dialog_title(app.origin, app.context.config.product_name, page ? page : "");
  gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
  show_message(GTK_MESSAGE_DIALOG(widget), parent, message ? message : "");

  auto* open = new OpenDialog;
  open->script = webkit_script_dialog_ref(script);
  g_weak_ref_init(&open->view, view);
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      gtk_dialog_add_button(dialog, "_OK", GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      gtk_dialog_add_button(dialog, "_Stay on Page", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, "_Leave Page", GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      GtkWidget* entry = gtk_entry_new();
      const char* text = webkit_script_dialog_prompt_get_default_text(script);
      gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
      gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
      gtk_widget_show(entry);
      open->entry = GTK_ENTRY(entry);
      [[fallthrough]];
    }
    default:
      gtk_dialog_add_button(dialog, "_Cancel", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, "_OK", GTK_RESPONSE_OK);
      break;
  }
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);

  g_signal_connect(widget, "response", G_CALLBACK(on_response), open);
  note_dialog_opened();
  g_signal_connect_data(widget, "destroy", G_CALLBACK(on_destroy), open, release, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
  return TRUE;
}

}  // namespace

void attach_script_dialogs(App& app, WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &app);
  // The engine hands a dialog's message over as a NUL-terminated string: the page's own calls
  // make each NUL visible first, so that the text after it still reaches the dialog.
  WebKitUserScript* texts =
      webkit_user_script_new(dialog_text_page_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), texts);
  webkit_user_script_unref(texts);
}

}  // namespace morvenline::framework
