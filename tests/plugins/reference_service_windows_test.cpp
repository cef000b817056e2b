// The HTTP plugin's transfers on WinHTTP against the reference service (node, on 127.0.0.1 of the
// loopback-only namespace): a call inside the scope the page was granted gets the service's
// answer; one outside it is refused before any request.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "framework/plugins/common/text_windows.hpp"
#include "framework/plugins/http/http_client.hpp"
#include "test_app_windows.hpp"

using nlohmann::json;
using namespace morvenline;
using namespace morvenline::framework::http;
using namespace morvenline::testapp;

namespace {

// Reads the whole file as text. While the file does not exist yet, the stream reads nothing and an
// empty string comes back, which the polling below treats as not ready.
std::string read_text(const std::wstring& file) {
  std::ifstream in(file.c_str());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the callback-based run_http_command block. The promise is shared with the callback, so a
// reply that arrives after the 20-second wait has given up still sets a live promise.
Outcome<json> run(const std::shared_ptr<HttpClient>& client, const std::string& command,
                  const json& args, const std::vector<json>& allow) {
  auto promise = std::make_shared<std::promise<Outcome<json>>>();
  auto future = promise->get_future();
  run_http_command(client, command, args, allow, {},
                   [promise](Outcome<json> reply) { promise->set_value(std::move(reply)); });
  // A reply that never comes becomes a "no reply" failure instead of a hung test.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    return failure<json>(std::string("no reply"));
  }
  return future.get();
}

// The service as a Unix process beside the test, for two minutes at most.
struct ReferenceService {
  // The process id keeps the /tmp file names of concurrent test processes apart.
  std::string name = "morvenline-reference-" + std::to_string(GetCurrentProcessId());
  std::string base;  // "http://127.0.0.1:<port>/"

  ReferenceService() {
    // Node starts only if the shell finds it. timeout caps it at 120 seconds, --port 0 lets it
    // pick a free port (learned from its output), and $! records its pid for the destructor.
    const std::string script = std::string("cd ") + MORVENLINE_SOURCE_DIR +
                               " && command -v node >/dev/null && { timeout 120 node "
                               "tools/reference-service/server.js --port 0 >/tmp/" +
                               name + ".out 2>&1 & echo $! >/tmp/" + name + ".pid; }";
    if (!unix_shell_and_wait(script)) return;
    // The file the shell wrote under /tmp, read from the Windows side through the Z: drive, which
    // here maps the Unix root.
    const std::wstring out = L"Z:\\tmp\\" + framework::windows_text::wide(name) + L".out";
    // If the service never prints its address within the limit, base stays empty and the test
    // skips.
    pump_until(
        [&] {
          const std::string text = read_text(out);
          const std::size_t at = text.find("listening on ");
          const std::size_t end = text.find('\n', at);
          if (at == std::string::npos || end == std::string::npos) return false;
          base = text.substr(at + 13, end - at - 13);
          return true;
        },
        15000);
  }
  // Runs for a skipped test too, stopping the process and removing both files.
  ~ReferenceService() {
    unix_shell_and_wait("kill $(cat /tmp/" + name + ".pid) 2>/dev/null; rm -f /tmp/" + name +
                        ".out /tmp/" + name + ".pid");
  }
};

}  // namespace

TEST(ReferenceServiceOverWinHttp, InsideTheScopeTheServiceAnswersOutsideNothingIsAsked) {
  ReferenceService service;
  if (service.base.empty()) GTEST_SKIP() << "the reference service (node) could not be started";
  auto client = make_http_client();
  // The scope is a wildcard over the opendata/ path of this exact scheme, host and port.
  const std::vector<json> allow = {json{{"url", service.base + "opendata/*"}}};

  // fetch only creates the request and returns its resource id. fetch_send then performs it and
  // gives the head, and fetch_read_body gives the body, each addressed by that id.
  auto rid = run(client, "fetch",
                 {{"clientConfig", {{"url", service.base + "opendata/restaurants"}}}}, allow);
  ASSERT_TRUE(rid.ok()) << rid.error();
  auto head = run(client, "fetch_send", {{"rid", rid.value()}}, allow);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head.value().at("status"), 200);
  auto body = run(client, "fetch_read_body", {{"rid", rid.value()}}, allow);
  ASSERT_TRUE(body.ok()) << body.error();
  std::string text;
  // The body arrives as a JSON array of byte values and is rebuilt byte by byte.
  for (const json& byte : body.value()) text.push_back(static_cast<char>(byte.get<int>()));
  // Parsing without exceptions yields a discarded value on bad text, so the next assertion fails
  // and prints the text.
  const json answer = json::parse(text, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << text;
  EXPECT_EQ(answer.at("message"), "Restaurants fetched successfully");
  EXPECT_EQ(answer.at("data").at(0).at("name"), "Morvenline Demo Restaurant");

  const std::string port = service.base.substr(service.base.rfind(':'));
  for (const std::string& url :
       {service.base + "login", "http://localhost" + port + "opendata/restaurants",
        "https://127.0.0.1" + port + "opendata/restaurants"}) {
    auto refused = run(client, "fetch", {{"clientConfig", {{"url", url}}}}, allow);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error(), "url not allowed on the configured scope: " + url);
  }
}
