// The "dialog" plugin: native message and question dialogs and file choosers, modal to the
// calling window. Dialogs run without a nested main loop; the reply goes out when one is closed.
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "core/app_services.hpp"
#include "dialog_requests.hpp"
#include "plugins/common/modal_dialogs.hpp"
#include "plugins/common/plugins.hpp"

namespace morvenline::framework {

namespace {

using nlohmann::json;

// The window the call came from, or null when there is no app or the label does not name a GTK
// window; the dialog is then shown without a parent.
GtkWindow* parent_of(PluginCall& call) {
  if (!call.app) return nullptr;
  void* window = native_window(*call.app, call.window_label);
  return window && GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
}

// A dialog without its own title takes the parent's title, then the product name, then an empty
// one.
std::string default_title(PluginCall& call, GtkWindow* parent) {
  if (parent && gtk_window_get_title(parent)) return gtk_window_get_title(parent);
  if (call.app) return app_context(*call.app).config.product_name;
  return "";
}

using dialog::Question;

// The reply a dialog owes the page.
struct Pending {
  Responder responder;
  Question question = Question::kMessage;  // of a message dialog
  bool multiple = false;                   // of a file chooser
  // Set by first_answer so that a second response on the same dialog sends nothing.
  bool answered = false;
};

// The pending reply lives as long as the dialog: one destroyed without an answer (its window went
// away) drops the responder, which rejects the call.
void on_response(gpointer dialog, GCallback handler, Pending pending) {
  // The handler owns the heap copy: GLib runs the destroy notifier when the handler is
  // disconnected, at the latest when the dialog is finalized.
  g_signal_connect_data(
      dialog, "response", handler, new Pending(std::move(pending)),
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
}

// The pending reply of a response; nothing once one went out.
Pending* first_answer(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (pending->answered) return nullptr;
  pending->answered = true;
  return pending;
}

// Every response except the OK button counts as not OK, including Cancel, Escape and closing the
// window; for a plain message the reply is null either way.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  Pending* pending = first_answer(data);
  if (!pending) return;
  respond(pending->responder,
          success(dialog::answer(pending->question, response == GTK_RESPONSE_OK)));
  // Destroying the dialog also frees its Pending through the notifier, after the reply has already
  // gone out.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(PluginCall& call, Question question) {
  auto request = dialog::read_message(call.args, call.command, question);
  if (!request.ok()) {
    respond(call.responder, failure<json>(request.error()));
    return;
  }
  const GtkMessageType type = request.value().kind == dialog::Kind::kError     ? GTK_MESSAGE_ERROR
                              : request.value().kind == dialog::Kind::kWarning ? GTK_MESSAGE_WARNING
                                                                               : GTK_MESSAGE_INFO;
  GtkWindow* parent = parent_of(call);
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", request.value().message.c_str());
  const std::string title = request.value().title.value_or(default_title(call, parent));
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  const std::string& ok_label = request.value().ok_label;
  const std::string& cancel_label = request.value().cancel_label;
  // A plain message has an empty cancel label, so it gets only the OK button.
  if (!cancel_label.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
  // The default button also takes the focus, so that Enter presses it and no other.
  const gint default_response =
      request.value().cancel_is_default ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), default_response));

  on_response(dialog, G_CALLBACK(on_message_response),
              Pending{std::move(call.responder), question, false, false});
  // The keys are the dialog's until it goes, however it goes.
  note_dialog_opened();
  // The unary plus turns the capture-less lambda into a plain function pointer, which G_CALLBACK
  // needs.
  g_signal_connect(dialog, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer) { note_dialog_closed(); }), nullptr);
  // Presenting does not block: the command returns here, and the Pending now holds the responder
  // until on_message_response answers.
  gtk_window_present(GTK_WINDOW(dialog));
}

void add_filters(GtkFileChooser* chooser, const std::vector<dialog::FileFilter>& filters) {
  for (const dialog::FileFilter& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& ext : entry.extensions) {
      // An extension becomes a glob: "png" gives "*.png", while "*" stays "*" and matches every
      // file.
      const std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// An existing folder is opened as is; otherwise the path is split, e.g. "/home/a/report.txt" into
// the folder "/home/a" and the name "report.txt".
void set_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* name = g_path_get_basename(path.c_str());
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  // Saving prefills the name even for a file that does not exist yet; opening selects the file
  // only if it exists.
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, name);
  } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  // Both strings from g_path_get_dirname and g_path_get_basename are newly allocated and must be
  // freed here.
  g_free(folder);
  g_free(name);
}

void on_chooser_response(GtkNativeDialog* native, gint response, gpointer data) {
  Pending* pending = first_answer(data);
  if (!pending) return;
  // The reply stays null on Cancel, or when the chooser gives no local file name.
  json reply = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (pending->multiple) {
      reply = json::array();
      // Each name in the list is its own allocation, so the list is freed together with its data.
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = files; it; it = it->next) {
        reply.push_back(static_cast<const char*>(it->data));
      }
      g_slist_free_full(files, g_free);
    } else if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
      reply = file;
      g_free(file);
    }
  }
  respond(pending->responder, success(std::move(reply)));
  // A native chooser is not a widget: this drops the reference from gtk_file_chooser_native_new,
  // and once the chooser is finalized the Pending is deleted with its handler.
  g_object_unref(native);
}

// Reading the options cannot fail, so unlike a message there is no early refusal; the chooser is
// shown and the command returns without waiting.
void show_chooser(PluginCall& call, bool saving) {
  const dialog::ChooserRequest request = dialog::read_chooser(call.args, saving);
  GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* parent = parent_of(call);
  GtkFileChooserNative* native = gtk_file_chooser_native_new(request.title.c_str(), parent, action,
                                                             saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  // Overwriting an existing file asks the user first, so a save reply names an existing file only
  // if that was confirmed.
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  if (request.default_path) set_default_path(chooser, *request.default_path, saving);

  on_response(native, G_CALLBACK(on_chooser_response),
              Pending{std::move(call.responder), Question::kMessage, request.multiple, false});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

// Message, ask and confirm share one handler and differ only in the Question passed; open and save
// share the chooser and differ in whether it saves.
Plugin make_dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.commands["message"] = [](PluginCall& call) { show_message(call, Question::kMessage); };
  plugin.commands["ask"] = [](PluginCall& call) { show_message(call, Question::kAsk); };
  plugin.commands["confirm"] = [](PluginCall& call) { show_message(call, Question::kConfirm); };
  plugin.commands["open"] = [](PluginCall& call) { show_chooser(call, false); };
  plugin.commands["save"] = [](PluginCall& call) { show_chooser(call, true); };
  return plugin;
}

}  // namespace morvenline::framework
