#include "local_origin.hpp"

#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/asset_serving.hpp"
#include "main_thread.hpp"
#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

// The path of a local-origin URL, as the request gave it (still percent-encoded: serve_asset
// decodes it), without its query or fragment.
std::string path_of(const std::string& uri) {
  std::string path = uri.substr(std::string_view(local_origin).size());
  if (const auto end = path.find_first_of("?#"); end != std::string::npos) path.erase(end);
  return path.empty() ? "/" : path;
}

HRESULT respond(App& app, ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                const wchar_t* reason, const std::string& content_type, const void* bytes,
                std::size_t size) {
  // The stream holds its own copy of the bytes.
  ComRef<IStream> stream;
  *stream.put() = SHCreateMemStream(static_cast<const BYTE*>(bytes), static_cast<UINT>(size));
  if (!stream) return E_OUTOFMEMORY;
  const std::wstring headers = widen("Content-Type: " + content_type);
  ComRef<ICoreWebView2WebResourceResponse> response;
  HRESULT result = app.environment->CreateWebResourceResponse(stream.get(), status, reason,
                                                              headers.c_str(), response.put());
  if (FAILED(result)) return result;
  return args->put_Response(response.get());
}

// What a request of the local origin is answered with.
HRESULT answer(App& app, ICoreWebView2WebResourceRequestedEventArgs* args,
               const Outcome<ServedAsset>& served) {
  if (!served.ok()) {
    const std::string& text = served.error();
    return respond(app, args, 404, L"Not Found", "text/plain; charset=utf-8", text.data(),
                   text.size());
  }
  const ServedAsset& asset = served.value();
  return respond(app, args, 200, L"OK", asset.content_type, asset.bytes.data(), asset.bytes.size());
}

// One deferred request: the asset is decompressed on a worker thread of the system's pool, never
// on the message loop (nor on the command task runtime, where a long print could hold it up); the
// engine's objects are touched on the main thread only.
struct AssetJob {
  App* app;
  std::string path;
  ComRef<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;
};

void CALLBACK serve_on_worker(PTP_CALLBACK_INSTANCE, void* data) {
  std::shared_ptr<AssetJob> job(static_cast<AssetJob*>(data));
  auto served =
      std::make_shared<Outcome<ServedAsset>>(serve_asset(job->app->context.assets, job->path));
  // The job goes along whole: its engine objects are let go on the main thread.
  queue_on_main([job = std::move(job), served] {
    const HRESULT answered = answer(*job->app, job->args.get(), *served);
    if (FAILED(answered)) {
      std::fprintf(stderr, "%s\n", failed_step("answer " + job->path, answered).c_str());
    }
    job->deferral->Complete();
  });
}

HRESULT on_request(App& app, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args->get_Request(request.put());
  if (FAILED(result)) return result;
  LPWSTR raw_uri = nullptr;
  result = request->get_Uri(&raw_uri);
  if (FAILED(result)) return result;
  const std::string uri = take_engine_text(raw_uri);
  // Only the origin itself is the application's (not another port or a longer host name).
  if (!is_app_origin(local_origin, uri)) {
    const std::string text = "unknown host";
    return respond(app, args, 404, L"Not Found", "text/plain; charset=utf-8", text.data(),
                   text.size());
  }
  // Any method gets the asset of the path, as on the other backend's local origin.
  auto* job = new AssetJob{
      &app, path_of(uri), ComRef<ICoreWebView2WebResourceRequestedEventArgs>::share(args), {}};
  if (SUCCEEDED(args->GetDeferral(job->deferral.put())) && job->deferral &&
      TrySubmitThreadpoolCallback(serve_on_worker, job, nullptr)) {
    return S_OK;
  }
  // Without a deferral or a worker, the request is answered here and now.
  const HRESULT answered = answer(app, args, serve_asset(app.context.assets, job->path));
  if (job->deferral) job->deferral->Complete();
  delete job;
  return answered;
}

}  // namespace

HRESULT serve_local_origin(App& app, ICoreWebView2* view) {
  const std::wstring filter = widen(std::string(local_origin) + "/*");
  HRESULT result =
      view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  EventRegistrationToken token{};
  return with_handler(
      new ResourceRequested(
          [&app](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return args == nullptr ? E_POINTER : on_request(app, args);
          }),
      [&](ResourceRequested* handler) { return view->add_WebResourceRequested(handler, &token); });
}

}  // namespace morvenline::framework::webview2
