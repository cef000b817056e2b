#include "web_context.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <optional>
#include <string>
#include <utility>

#include "core/app_services.hpp"
#include "core/asset_serving.hpp"
#include "local_origin.hpp"

namespace morvenline::framework {

namespace {

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Only the host "localhost" of the scheme is the application's origin.
bool is_local_host(const char* uri) {
  return is_app_origin(local_origin, uri == nullptr ? "" : uri);
}

void finish_with_asset(WebKitURISchemeRequest* request, ServedAsset asset) {
  // The decompressed buffer itself goes out, released when the engine lets go of the response.
  auto* body = new AssetBytes(std::move(asset.bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<AssetBytes*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct AssetJob {
  const AssetTable* table;
  std::string path;
  WebKitURISchemeRequest* request;  // touched, and let go, on the main thread only
  std::optional<Outcome<ServedAsset>> served;
};

// The engine does not decode a Content-Encoding of a custom scheme's response, so the page gets the
// decompressed bytes. Decompression runs on GLib's worker threads, never on the main loop (and
// never on the command task runtime, where a long print could hold it up).
//
// The worker thread keeps its reference to the task until after the completion callback may have
// run, so the task (and its data) can be finalized on that thread. The job's data is plain memory;
// the request, whose last reference can take the engine's page and scheme task with it, is
// released in the callback, on the main thread.
void serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  const App& app = *static_cast<const App*>(data);
  if (!is_local_host(webkit_uri_scheme_request_get_uri(request))) {
    fail_request(request, "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* job = new AssetJob{&app.context.assets, path == nullptr ? "/" : path,
                           WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::nullopt};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
        WebKitURISchemeRequest* request = std::exchange(done->request, nullptr);
        if (done->served && done->served->ok()) {
          finish_with_asset(request, std::move(done->served->value()));
        } else {
          fail_request(request, done->served ? done->served->error() : "asset not served");
        }
        g_object_unref(request);
      },
      nullptr);
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<AssetJob*>(p); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer task_data, GCancellable*) {
    auto* work = static_cast<AssetJob*>(task_data);
    work->served = serve_asset(*work->table, work->path);
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

void set_up_web_context(App& app) {
  const std::string data_dir = (app_local_data_dir(app) / "webview").string();
  const std::string cache_dir =
      (std::filesystem::path(g_get_user_cache_dir()) / app.context.config.identifier / "webview")
          .string();
  app.data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  app.web_context = webkit_web_context_new_with_website_data_manager(app.data_manager);
  webkit_web_context_set_cache_model(app.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  webkit_web_context_register_uri_scheme(app.web_context, local_scheme, serve_local_request, &app,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, local_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, local_scheme);
}

}  // namespace morvenline::framework
