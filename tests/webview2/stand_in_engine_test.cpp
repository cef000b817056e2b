// The stand-in engine on its own, driven the way a backend drives the engine: the entry points as
// the seam hands them over, completions now or from the message loop, a window's controller and web
// view, a filtered request answered from a memory stream (at once and through a deferral), a page
// message, navigation events. The backend's tests rely on each of these.
#include "stand_in/stand_in_engine.hpp"

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <string>

#include "stand_in/callback.hpp"
#include "stand_in/later.hpp"
#include "webview2/engine_loader.hpp"

namespace {

using namespace morvenline::stand_in;
using morvenline::framework::webview2::find_engine;

using EnvironmentDone = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 HRESULT, ICoreWebView2Environment*>;
using ControllerDone = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                ICoreWebView2Controller*>;
using RequestSeen = Callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageSeen = Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebMessageReceivedEventArgs*>;
using Completed = Callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                           ICoreWebView2NavigationCompletedEventArgs*>;

// Converts an engine-allocated string to UTF-8 and frees the engine's allocation with
// CoTaskMemFree; the pointer must not be used afterwards.
std::string take(LPWSTR text) {
  std::string out = utf8(text);
  CoTaskMemFree(text);
  return out;
}

// Each test runs twice. With the parameter true (named Later), completions are queued for the
// message loop; with false (named AtOnce), they complete inside the call.
class StandInEngine : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // COM is set up as a single-threaded apartment on the test thread, which is also where
    // pump_until runs the messages that deliver queued work.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The behaviour is set before any engine object exists, so everything the test creates follows
    // it.
    engine_behaviour().complete_later = GetParam();
    window_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
    // A failed assertion in SetUp ends the test. Under Wine a null window means no graphics driver
    // is loaded.
    ASSERT_NE(window_, nullptr) << "no window: Wine needs a graphics driver (x11 or null)";
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  // The environment and the window's controller, as the backend asks for them.
  void create() {
    auto engine = find_engine();
    ASSERT_TRUE(engine.ok());
    const auto folder = std::wstring(L"C:\\users\\data\\EBWebView");
    // The callback stores the environment it receives. The test gives up its own reference with
    // Release right after handing the callback to the engine.
    auto* done = new EnvironmentDone([this](HRESULT hr, ICoreWebView2Environment* environment) {
      EXPECT_EQ(hr, S_OK);
      environment_ = Ref<ICoreWebView2Environment>(environment);
      return S_OK;
    });
    ASSERT_EQ(engine.value().create_environment(nullptr, folder.c_str(), nullptr, done), S_OK);
    done->Release();
    // Completions from the loop come only once the loop runs.
    EXPECT_EQ(static_cast<bool>(environment_), !GetParam());
    // Runs the thread's messages until the environment arrives, giving up after 5000 ms.
    ASSERT_TRUE(pump_until([&] { return static_cast<bool>(environment_); }, 5000));
    // The folder passed to create_environment is the last entry the engine recorded.
    EXPECT_EQ(engine_record().user_data_folders.back(), "C:\\users\\data\\EBWebView");

    auto* made = new ControllerDone([this](HRESULT hr, ICoreWebView2Controller* controller) {
      EXPECT_EQ(hr, S_OK);
      controller_ = Ref<ICoreWebView2Controller>(controller);
      return S_OK;
    });
    ASSERT_EQ(environment_->CreateCoreWebView2Controller(window_, made), S_OK);
    made->Release();
    ASSERT_TRUE(pump_until([&] { return static_cast<bool>(controller_); }, 5000));
    ICoreWebView2* view = nullptr;
    ASSERT_EQ(controller_->get_CoreWebView2(&view), S_OK);
    // get_CoreWebView2 hands out a reference of its own, so it is adopted rather than taken with
    // another AddRef.
    view_ = Ref<ICoreWebView2>::adopt(view);
    // The record is looked up through the window, and it is the same record the web view writes
    // into.
    record_ = web_view_in(window_);
    ASSERT_NE(record_, nullptr);
  }

  HWND window_ = nullptr;
  Ref<ICoreWebView2Environment> environment_;
  Ref<ICoreWebView2Controller> controller_;
  Ref<ICoreWebView2> view_;
  WebViewRecord* record_ = nullptr;
};

TEST_P(StandInEngine, RecordsWhatTheBackendSetsUp) {
  ASSERT_NO_FATAL_FAILURE(create());
  // put_Bounds stores the rectangle in the record at once, so right reads 300 without running the
  // loop.
  EXPECT_EQ(controller_->put_Bounds(RECT{0, 0, 300, 200}), S_OK);
  EXPECT_EQ(record_->bounds.right, 300);
  EXPECT_EQ(view_->AddScriptToExecuteOnDocumentCreated(L"window.x = 1;", nullptr), S_OK);
  EXPECT_EQ(view_->PostWebMessageAsJson(L"{\"id\":1}"), S_OK);
  ICoreWebView2Settings* settings = nullptr;
  ASSERT_EQ(view_->get_Settings(&settings), S_OK);
  // The change reaches record_->settings through the settings object's changed callback, keyed by
  // the property name.
  settings->put_AreDevToolsEnabled(FALSE);
  settings->Release();
  EXPECT_EQ(record_->document_scripts, std::vector<std::string>{"window.x = 1;"});
  ASSERT_EQ(record_->posted.size(), 1u);
  EXPECT_TRUE(record_->posted[0].as_json);
  EXPECT_FALSE(record_->settings.at("AreDevToolsEnabled"));
  // Not one of the methods the backend uses.
  EXPECT_EQ(view_->GoBack(), E_NOTIMPL);
  // Reload navigates to the document's address again.
  EXPECT_EQ(view_->Reload(), S_OK);
  // Reload is counted at the call, while its navigation waits for the loop.
  EXPECT_EQ(record_->reloads, 1);

  // After Close the engine refuses the web view's calls; the record counts them.
  EXPECT_EQ(controller_->Close(), S_OK);
  EXPECT_TRUE(record_->closed);
  // This Navigate is the first call after Close, so the count is 1. The navigation still queued by
  // Reload fires nothing once the loop runs, because the record is closed.
  EXPECT_EQ(view_->Navigate(L"http://a.localhost/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(record_->calls_after_close, 1);
}

// Navigation always waits for the loop, under both parameters: completed is still 0 right after
// Navigate.
TEST_P(StandInEngine, NavigationIsReportedFromTheLoop) {
  ASSERT_NO_FATAL_FAILURE(create());
  int completed = 0;
  EventRegistrationToken token{};
  auto* seen = new Completed([&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    args->get_IsSuccess(&success);
    EXPECT_TRUE(success);
    ++completed;
    return S_OK;
  });
  view_->add_NavigationCompleted(seen, &token);
  seen->Release();
  // subscribed counts the handlers currently registered under the event's name, so adding one
  // gives 1 and removing it gives 0.
  EXPECT_EQ(subscribed(*record_, "NavigationCompleted"), 1u);
  ASSERT_EQ(view_->Navigate(L"http://morvenline.localhost/"), S_OK);
  EXPECT_EQ(completed, 0);
  ASSERT_TRUE(pump_until([&] { return completed == 1; }, 5000));
  LPWSTR source = nullptr;
  ASSERT_EQ(view_->get_Source(&source), S_OK);
  // The queued work sets the source before NavigationCompleted fires, so the new address is
  // visible once the handler has counted.
  EXPECT_EQ(take(source), "http://morvenline.localhost/");
  view_->remove_NavigationCompleted(token);
  EXPECT_EQ(subscribed(*record_, "NavigationCompleted"), 0u);
}

TEST_P(StandInEngine, AFilteredRequestIsAnsweredFromTheResponseStream) {
  ASSERT_NO_FATAL_FAILURE(create());
  // The handler reads defer at each request, so the loop below can switch between answering at
  // once and answering through a deferral.
  bool defer = false;
  Ref<ICoreWebView2Deferral> deferral;
  EventRegistrationToken token{};
  auto* seen =
      new RequestSeen([&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        ICoreWebView2WebResourceRequest* request = nullptr;
        args->get_Request(&request);
        LPWSTR uri = nullptr;
        request->get_Uri(&uri);
        const std::string body = "<p>" + take(uri) + "</p>";
        request->Release();
        // SHCreateMemStream copies the bytes, so the stream stays valid after body goes out of
        // scope.
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                            static_cast<UINT>(body.size()));
        ICoreWebView2WebResourceResponse* response = nullptr;
        environment_->CreateWebResourceResponse(
            stream, 200, L"OK", L"Content-Type: text/html\r\nCache-Control: no-store", &response);
        stream->Release();
        if (defer) {
          ICoreWebView2Deferral* taken = nullptr;
          args->GetDeferral(&taken);
          // The reference from GetDeferral is adopted into a variable outside the handler, so the
          // queued lambda can complete it after the handler has returned.
          deferral = Ref<ICoreWebView2Deferral>::adopt(taken);
          Ref<ICoreWebView2WebResourceRequestedEventArgs> keep(args);
          // The response is set, and the deferral completed, from the loop. request_resource still
          // reports the request as answered, so in this case it waits for the completion.
          later([&, keep, response] {
            keep->put_Response(response);
            // The response reference passes from the handler to the lambda and is released here,
            // once it has been set.
            response->Release();
            deferral->Complete();
          });
          return S_OK;
        }
        args->put_Response(response);
        response->Release();
        return S_OK;
      });
  view_->add_WebResourceRequested(seen, &token);
  seen->Release();

  // No filter: the backend is never asked.
  EXPECT_FALSE(request_resource(*record_, "http://morvenline.localhost/").filtered);
  view_->AddWebResourceRequestedFilter(L"http://morvenline.localhost/*",
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  // The filter covers only addresses on morvenline.localhost, so a request to another host is not
  // filtered.
  EXPECT_FALSE(request_resource(*record_, "http://other.localhost/").filtered);

  // The same request is answered twice: first at once, then through a deferral. Both must give the
  // same reply.
  for (bool deferred : {false, true}) {
    defer = deferred;
    auto reply = request_resource(*record_, "http://morvenline.localhost/a.js",
                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT);
    ASSERT_TRUE(reply.answered) << "deferred " << deferred;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.reason, "OK");
    // The lookup ignores case: "content-type" finds the Content-Type line.
    EXPECT_EQ(reply.header("content-type"), "text/html");
    EXPECT_EQ(reply.header("Cache-Control"), "no-store");
    // The body is built from the request's address, which shows the handler saw the address that
    // was requested.
    EXPECT_EQ(reply.body, "<p>http://morvenline.localhost/a.js</p>");
  }
}

TEST_P(StandInEngine, APageMessageCarriesItsSourceAndText) {
  ASSERT_NO_FATAL_FAILURE(create());
  std::vector<std::string> seen_texts;
  EventRegistrationToken token{};
  auto* seen = new MessageSeen([&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr, json = nullptr, text = nullptr;
    args->get_Source(&source);
    args->get_WebMessageAsJson(&json);
    // TryGetWebMessageAsString fails for a message whose JSON is not a string, such as {"a":1}.
    // For "hi" it succeeds and gives the text without quotes.
    const HRESULT as_text = args->TryGetWebMessageAsString(&text);
    seen_texts.push_back(take(source) + " " + take(json) + " " +
                         (SUCCEEDED(as_text) ? take(text) : std::string("(not a string)")));
    return S_OK;
  });
  view_->add_WebMessageReceived(seen, &token);
  seen->Release();
  // post_from_page acts as the page. The handler has already run when it returns, under both
  // parameters, since the texts are checked without running the loop.
  EXPECT_EQ(post_from_page(*record_, "http://morvenline.localhost/", R"({"a":1})"), S_OK);
  // A message from another origin is still delivered with its source, so any check of the origin
  // is left to the handler.
  EXPECT_EQ(post_from_page(*record_, "http://evil.test/", R"("hi")"), S_OK);
  EXPECT_EQ(seen_texts,
            (std::vector<std::string>{R"(http://morvenline.localhost/ {"a":1} (not a string))",
                                      R"(http://evil.test/ "hi" hi)"}));
}

// The instances are named Later for true and AtOnce for false.
INSTANTIATE_TEST_SUITE_P(Completions, StandInEngine, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Later" : "AtOnce"; });

TEST(StandInWildcard, MatchesAsTheEngineFilters) {
  struct Case {
    const char* pattern;
    const char* uri;
    bool match;
  } cases[] = {
      {"http://morvenline.localhost/*", "http://morvenline.localhost/", true},
      {"http://morvenline.localhost/*", "http://morvenline.localhost/_app/x.js", true},
      {"http://morvenline.localhost/*", "http://morvenline.localhost.evil/", false},
      {"http://morvenline.localhost/*", "https://morvenline.localhost/", false},
      {"*", "anything", true},
      {"http://*/a", "http://x/y/a", true},
      {"http://*/a", "http://x/y/ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.uri), c.match) << c.pattern << " " << c.uri;
  }
}

}  // namespace
