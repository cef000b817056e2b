// The Chromium engine's documented WebView2 behaviour on a real Chromium under Wine: document
// scripts, page messages both ways, requests answered from a stream, ExecuteScript's JSON, the
// reentrancy rule, and the render process's end. Each case has a Chromium and a profile folder of
// its own.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine_test_harness.hpp"

namespace {

using namespace morvenline::chromium_engine_test;
using morvenline::chromium_engine::broken_rules;
using morvenline::chromium_engine::last_stream_read;

// run and wait_for_value compare the JSON of the page's value, and a JSON.stringify result is a
// string. So the expected text is quoted: quoted("null") gives "\"null\"".
std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump();
}

bool has_rule(const std::string& text) {
  for (const auto& rule : broken_rules())
    if (rule == text) return true;
  return false;
}

// One received web message as the engine reported it: its source, the HRESULT of
// TryGetWebMessageAsString, that string, and the message as JSON.
struct Message {
  std::string source;
  HRESULT as_string = S_OK;
  std::string text;
  std::string json;
};

// The vector is captured by reference, so it must outlive every WebMessageReceived event of the
// view.
EventRegistrationToken collect_messages(EngineCase& engine, std::vector<Message>& messages) {
  EventRegistrationToken token{};
  engine.view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler,
              IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*>(
          [&messages](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            Message message;
            LPWSTR text = nullptr;
            args->get_Source(&text);
            message.source = utf8(text);
            CoTaskMemFree(text);
            // Resetting to null between the calls means a call that gives nothing leaves null
            // behind, not the pointer just freed.
            text = nullptr;
            message.as_string = args->TryGetWebMessageAsString(&text);
            message.text = utf8(text);
            CoTaskMemFree(text);
            text = nullptr;
            args->get_WebMessageAsJson(&text);
            message.json = utf8(text);
            CoTaskMemFree(text);
            messages.push_back(message);
            return S_OK;
          }),
      &token);
  return token;
}

TEST(ChromiumEngine, EnvironmentAndControllerCompleteLaterFromTheMessageLoop) {
  EngineCase engine("completion");
  bool inside = true;
  // The environment's completion must come from the message loop, after the creating call has
  // returned.
  ASSERT_TRUE(engine.make_environment(&inside));
  EXPECT_FALSE(inside) << "the environment's completion came inside the creating call";
  ASSERT_TRUE(engine.make_controller());
  ComRef<ICoreWebView2Settings> settings;
  ASSERT_EQ(engine.view->get_Settings(settings.put()), S_OK);
  EXPECT_EQ(settings->put_IsZoomControlEnabled(FALSE), S_OK);
  EXPECT_EQ(settings->put_AreDevToolsEnabled(TRUE), S_OK);
  EXPECT_EQ(engine.view->OpenDevToolsWindow(), S_OK);
  const auto record = morvenline::chromium_engine::record_of(engine.view.get());
  const std::vector<std::pair<std::string, bool>> puts = {{"IsZoomControlEnabled", false},
                                                          {"AreDevToolsEnabled", true}};
  // The engine keeps every settings put in the order it was made, with its value.
  EXPECT_EQ(record.settings_puts, puts);
  EXPECT_EQ(record.inspector_opened, 1);
}

TEST(ChromiumEngine, DocumentScriptRunsInEveryFrameBeforeTheFrameScripts) {
  EngineCase engine("document-script");
  ASSERT_TRUE(engine.start());
  engine.pages["/"] =
      "<!doctype html><script>window.seen = (window.order || []).slice();</script>"
      "<iframe src='/frame.html'></iframe>";
  engine.pages["/frame.html"] =
      "<!doctype html><script>parent.frameSeen = (window.order || []).slice();</script>";
  bool completed = false;
  bool inside = true;
  std::string id;
  // Each run appends its label to window.order, so a copy taken later shows whether it ran first.
  const std::wstring script = L"window.order = (window.order || []).concat(['document script']);";
  ASSERT_EQ(engine.view->AddScriptToExecuteOnDocumentCreated(
                script.c_str(),
                handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                        HRESULT, LPCWSTR>([&](HRESULT result, LPCWSTR given) {
                  completed = SUCCEEDED(result);
                  id = utf8(given);
                  return S_OK;
                })),
            S_OK);
  // Read straight after the call returns: if the completion ran inside the call, completed is
  // already true here.
  inside = completed;
  ASSERT_TRUE(pump_until([&] { return completed; }));
  EXPECT_FALSE(inside);
  EXPECT_FALSE(id.empty()) << "the completion gave no script id";
  ASSERT_TRUE(engine.open("/"));
  // Each frame's inline script copies window.order as it stands when that script runs. The frame
  // writes its copy to parent.frameSeen. ["document script"] in both copies means the document
  // script ran first, in the top document and in the frame.
  EXPECT_TRUE(engine.wait_for_value("JSON.stringify([window.seen, window.frameSeen])",
                                    quoted("[[\"document script\"],[\"document script\"]]")))
      << engine.run("JSON.stringify([window.seen, window.frameSeen])");
}

TEST(ChromiumEngine, PostMessageOfTheTopDocumentGivesTextOrJsonWithItsSource) {
  EngineCase engine("post-message");
  ASSERT_TRUE(engine.start());
  engine.pages["/page"] =
      "<!doctype html><iframe src='/frame.html'></iframe><script>"
      "chrome.webview.postMessage('plain text');"
      "chrome.webview.postMessage({kind: 'object', n: [1, 2]});"
      "</script>";
  engine.pages["/frame.html"] =
      "<!doctype html><script>parent.frameHasWebview = !!(window.chrome && chrome.webview);"
      "</script>";
  std::vector<Message> messages;
  collect_messages(engine, messages);
  ASSERT_TRUE(engine.open("/page?x=1"));
  ASSERT_TRUE(pump_until([&] { return messages.size() >= 2; }));
  // The source is the full address of the top document, query included.
  const std::string source = std::string(site) + "/page?x=1";
  EXPECT_EQ(messages[0].source, source);
  EXPECT_EQ(messages[0].as_string, S_OK);
  EXPECT_EQ(messages[0].text, "plain text");
  EXPECT_EQ(messages[0].json, "\"plain text\"");
  EXPECT_EQ(messages[1].source, source);
  // An object message is not a string, so the text is refused with E_INVALIDARG while the JSON is
  // still given. The JSON is compared parsed, so spacing and key order do not matter.
  EXPECT_EQ(messages[1].as_string, E_INVALIDARG);
  EXPECT_EQ(nlohmann::json::parse(messages[1].json),
            nlohmann::json({{"kind", "object"}, {"n", {1, 2}}}));
  // A frame of the page has no chrome.webview.
  EXPECT_TRUE(engine.wait_for_value("window.frameHasWebview", "false"));
}

TEST(ChromiumEngine, PostedWebMessagesReachTheListenersAsTextAndAsParsedValue) {
  EngineCase engine("post-web-message");
  ASSERT_TRUE(engine.start());
  engine.pages["/"] =
      "<!doctype html><script>window.got = [];"
      "chrome.webview.addEventListener('message', (event) =>"
      "  window.got.push([typeof event.data, event.data]));</script>";
  ASSERT_TRUE(engine.open("/"));
  // The page's listener is in place before anything is posted.
  ASSERT_EQ(engine.run("typeof (window.chrome && chrome.webview)"), quoted("object"));
  ASSERT_EQ(engine.view->PostWebMessageAsString(L"{\"not\": \"parsed\"}"), S_OK);
  ASSERT_EQ(engine.view->PostWebMessageAsJson(L"{\"n\": 2, \"list\": [\"a\"]}"), S_OK);
  // Invalid JSON is refused and never reaches the page, so the expected list has exactly two
  // entries.
  EXPECT_EQ(engine.view->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
  const std::string expected =
      R"([["string","{\"not\": \"parsed\"}"],["object",{"n":2,"list":["a"]}]])";
  EXPECT_TRUE(engine.wait_for_value("JSON.stringify(window.got)", quoted(expected)))
      << engine.run("JSON.stringify(window.got)");
}

TEST(ChromiumEngine, FilteredRequestIsAnsweredAfterItsDeferralFromAStreamReadOnAnotherThread) {
  EngineCase engine("stream");
  ASSERT_TRUE(engine.start());
  // 300 KiB (307200 bytes). Every 997th byte is set to a letter ('a' + i % 26), so a chunk that is
  // lost, repeated or misplaced changes the checksum.
  std::string big(300 * 1024, 'x');
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  engine.pages["/"] = "<!doctype html><title>stream</title>";
  ComRef<ICoreWebView2Deferral> deferral;
  bool asked = false;
  engine.on_request = [&](ICoreWebView2WebResourceRequestedEventArgs* args,
                          const std::string& path) {
    if (path == "/nothing") return true;  // no response: the request goes on to the network
    if (path != "/big") return false;
    asked = true;
    // The deferral is taken before respond, so the response is held until Complete.
    args->GetDeferral(deferral.put());
    engine.respond(args, 200, big, "Content-Type: application/octet-stream\r\nX-Case: streamed");
    return true;
  };
  ASSERT_TRUE(engine.open("/"));
  engine.run(
      "window.result = null; fetch('/big').then(async (r) => { const t = await r.text();"
      " let sum = 0; for (let i = 0; i < t.length; i++) sum = (sum + t.charCodeAt(i) * i) % "
      "1000003;"
      " window.result = [r.status, r.headers.get('X-Case'), t.length, sum]; });"
      "window.nothing = null; fetch('/nothing').then(() => window.nothing = 'answered',"
      " () => window.nothing = 'failed');");
  ASSERT_TRUE(pump_until([&] { return asked; }));
  // Held by the deferral: nothing reached the page yet.
  pump_for(500);
  EXPECT_EQ(engine.run("JSON.stringify(window.result)"), quoted("null"));
  deferral->Complete();
  long long sum = 0;
  for (std::size_t i = 0; i < big.size(); ++i)
    sum = (sum + static_cast<long long>(static_cast<unsigned char>(big[i])) * i) % 1000003;
  const nlohmann::json expected = {200, "streamed", big.size(), sum};
  EXPECT_TRUE(engine.wait_for_value("JSON.stringify(window.result)", quoted(expected.dump())))
      << engine.run("JSON.stringify(window.result)");
  const auto read = last_stream_read();
  EXPECT_NE(read.thread, GetCurrentThreadId()) << "the stream was read on the UI thread";
  // More than two reads shows the 307200 bytes came in chunks, not in a single read.
  EXPECT_GT(read.reads, 2) << "the stream was not read in chunks";
  EXPECT_EQ(read.bytes, big.size());
  EXPECT_TRUE(engine.wait_for_value("window.nothing", quoted("failed")));
}

TEST(ChromiumEngine, ExecuteScriptAnswersWithTheResultAsJson) {
  EngineCase engine("execute-script");
  ASSERT_TRUE(engine.start());
  engine.pages["/"] = "<!doctype html><title>scripts</title>";
  ASSERT_TRUE(engine.open("/"));
  // Values with no JSON form, undefined and NaN, come back as null.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 + 1", "2"},
      {"'text'", "\"text\""},
      {"undefined", "null"},
      {"({list: [1, true, null], name: 'n'})", "{\"list\":[1,true,null],\"name\":\"n\"}"},
      {"NaN", "null"},
      {"document.title", "\"scripts\""},
  };
  for (const auto& [script, json] : cases) EXPECT_EQ(engine.run(script), json) << script;
}

TEST(ChromiumEngine, MessageLoopOrCloseInsideAHandlerIsRecordedAndEventsWait) {
  EngineCase engine("rules");
  ASSERT_TRUE(engine.start());
  engine.pages["/"] =
      "<!doctype html><script>chrome.webview.postMessage('first');"
      "chrome.webview.postMessage('second');</script>";
  // running counts handlers in progress. An event delivered during the nested loop of the first
  // handler would raise it to 2.
  int running = 0;
  int most_at_once = 0;
  std::vector<std::string> order;
  EventRegistrationToken token{};
  engine.view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler,
              IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            ++running;
            most_at_once = std::max(most_at_once, running);
            LPWSTR text = nullptr;
            args->TryGetWebMessageAsString(&text);
            order.push_back(utf8(text));
            CoTaskMemFree(text);
            if (order.size() == 1) {  // a message loop inside the handler
              // A posted message gives the nested loop in pump_for something to dispatch, which is
              // what the engine records as a broken rule.
              PostMessageW(engine.parent(), WM_NULL, 0, 0);
              pump_for(700);
            }
            // Closing the controller inside the second handler breaks the second rule. Both rules
            // must be recorded and both messages delivered, in order.
            if (order.size() == 2) engine.controller->Close();
            --running;
            return S_OK;
          }),
      &token);
  const std::wstring address = utf16(std::string(site) + "/");
  ASSERT_EQ(engine.view->Navigate(address.c_str()), S_OK);
  ASSERT_TRUE(pump_until([&] { return order.size() == 2; }));
  EXPECT_EQ(most_at_once, 1) << "an event was delivered while a handler ran";
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(has_rule("a message loop ran inside the WebMessageReceived handler"));
  EXPECT_TRUE(
      has_rule("a controller was closed inside its own web view's WebMessageReceived handler"));
  engine.controller.reset();
}

TEST(ChromiumEngine, RendererCrashAndBrowserEndRaiseProcessFailed) {
  EngineCase engine("process-failed");
  ASSERT_TRUE(engine.start());
  engine.pages["/"] = "<!doctype html><title>crash</title>";
  ASSERT_TRUE(engine.open("/"));
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
  EventRegistrationToken token{};
  ASSERT_EQ(engine.view->add_ProcessFailed(
                handler<ICoreWebView2ProcessFailedEventHandler,
                        IID_ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                        ICoreWebView2ProcessFailedEventArgs*>(
                    [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                      COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                      args->get_ProcessFailedKind(&kind);
                      failures.push_back(kind);
                      return S_OK;
                    }),
                &token),
            S_OK);
  // The protocol's documented way to crash a page's renderer.
  engine.view->CallDevToolsProtocolMethod(L"Page.crash", L"{}", nullptr);
  ASSERT_TRUE(pump_until([&] { return !failures.empty(); }));
  EXPECT_EQ(failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // Ending the browser process raises a second ProcessFailed, of the browser kind.
  engine.view->CallDevToolsProtocolMethod(L"Browser.close", L"{}", nullptr);
  ASSERT_TRUE(pump_until([&] { return failures.size() >= 2; }));
  EXPECT_EQ(failures[1], COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  // A new environment then starts a new browser.
  engine.view.reset();
  engine.controller.reset();
  engine.environment.reset();
  ASSERT_TRUE(engine.make_environment());
  ASSERT_TRUE(engine.make_controller());
  // engine.pages still holds the page set above, so the new browser is served the same title.
  ASSERT_TRUE(engine.serve_site());
  ASSERT_TRUE(engine.open("/"));
  EXPECT_EQ(engine.run("document.title"), quoted("crash"));
}

}  // namespace
