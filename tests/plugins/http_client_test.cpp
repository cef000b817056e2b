// The HTTP plugin's transfers against a small HTTP server on 127.0.0.1: the response head and
// body, request bodies, the URL scope (also across redirects), time-outs, cancelling, the user's
// proxy setting, and the cookie jar.
#include "framework/plugins/http/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <sstream>

#include "support/loopback_listener.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;
using namespace morvenline::framework::http;
using morvenline::Outcome;

namespace {

namespace testkit = morvenline::testkit;

#ifdef _WIN32
constexpr int kShutBoth = SD_BOTH;
constexpr int kSendFlags = 0;
#else
constexpr int kShutBoth = SHUT_RDWR;
// MSG_NOSIGNAL stops a send to a peer that already closed from raising SIGPIPE on Linux. Windows
// needs no flag for that.
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// Answers by path; records each request's text. "/hang" never answers. As a proxy it answers
// "/through-the-proxy" itself, "proxied".
struct TinyHttpServer {
  std::uint16_t port = 0;
  testkit::Socket fd = testkit::no_socket;
  std::thread thread;
  // Set by the destructor and checked by the serve loop between its 100 ms polls.
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::vector<std::string> requests;
  // Connections to "/hang" are kept open, unanswered, until the destructor, so the client sees a
  // server that accepted and went silent.
  std::vector<testkit::Socket> open_connections;

  TinyHttpServer() {
    fd = testkit::bind_loopback(port);
    ::listen(fd, 16);
    thread = std::thread([this] { serve(); });
  }
  ~TinyHttpServer() {
    // Shutting down the listener, together with the poll's 100 ms limit, lets serve notice
    // stopping quickly.
    stopping = true;
    ::shutdown(fd, kShutBoth);
    // Joined before the listener is closed, so serve never uses a closed socket.
    thread.join();
    testkit::close_socket(fd);
    for (testkit::Socket c : open_connections) testkit::close_socket(c);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  void serve() {
    while (!stopping) {
      std::vector<pollfd> p{{fd, POLLIN, 0}};
      if (testkit::poll_sockets(p, 100) <= 0) continue;
      testkit::Socket c = ::accept(fd, nullptr, nullptr);
      if (c == testkit::no_socket) continue;
      std::string request;
      char buffer[4096];
      // Stays npos until the blank line ending the head arrives. Then it becomes the head length
      // plus Content-Length.
      std::size_t need = std::string::npos;
      while (true) {
        const auto n = ::recv(c, buffer, static_cast<int>(sizeof buffer), 0);
        // When the peer closes or recv fails, the request is handled with whatever arrived.
        if (n <= 0) break;
        request.append(buffer, n);
        std::size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && need == std::string::npos) {
          std::size_t length = 0;
          std::size_t at = request.find("Content-Length: ");
          // "Content-Length: " is 16 characters, and stoul stops at the "\r". For a head ending at
          // offset 100 with length 4, need = 100 + 4 + 4 = 108. The at < end check keeps a match
          // inside the body from counting.
          if (at != std::string::npos && at < end) length = std::stoul(request.substr(at + 16));
          need = end + 4 + length;
        }
        // Stops once head and body are complete, since the client may keep its side open and
        // waiting for a close would hang.
        if (need != std::string::npos && request.size() >= need) break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
      }
      // The path is the text between the first two spaces of the request line. When this server
      // acts as a proxy, that text is the full URL, hence the ends_with test below.
      std::string path = request.substr(request.find(' ') + 1);
      path = path.substr(0, path.find(' '));
      // body_in stays empty when the head never completed.
      std::string body_in =
          need == std::string::npos ? "" : request.substr(request.find("\r\n\r\n") + 4);
      std::string head = "HTTP/1.1 200 Fine\r\n", body;
      if (path == "/hello") {
        head += "X-Test: yes\r\nSet-Cookie: sid=abc123; Path=/; Max-Age=3600\r\n";
        body = "hello";
      } else if (path == "/echo") {
        body = body_in;
      } else if (path == "/redirect-in") {
        // Same host and port, so the redirect stays inside the test scope.
        head = "HTTP/1.1 302 Found\r\nLocation: " + base() + "/hello\r\n";
      } else if (path == "/redirect-out") {
        head = "HTTP/1.1 302 Found\r\nLocation: http://localhost:" + std::to_string(port) +
               "/hello\r\n";
      } else if (path.ends_with("/through-the-proxy")) {
        body = "proxied";
      } else if (path == "/hang") {
        open_connections.push_back(c);
        // The socket is neither answered nor closed here; the destructor closes it.
        continue;
      } else {
        head = "HTTP/1.1 404 Not Found\r\n";
      }
      // The exact length and "Connection: close" tell the client where the body ends.
      head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      std::string out = head + body;
      ::send(c, out.data(), static_cast<int>(out.size()), kSendFlags);
      testkit::close_socket(c);
    }
  }

  std::string request(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    // An index that was never recorded gives "", so tests can read freely.
    return i < requests.size() ? requests[i] : "";
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.size();
  }
};

struct Waiter {
  std::shared_ptr<std::promise<Outcome<json>>> promise =
      std::make_shared<std::promise<Outcome<json>>>();
  std::future<Outcome<json>> future = promise->get_future();
  Reply reply() {
    auto p = promise;
    // The callback holds its own shared_ptr, so a reply arriving after get() gave up still finds a
    // live promise.
    return [p](Outcome<json> r) { p->set_value(std::move(r)); };
  }
  Outcome<json> get() {
    // A reply that never comes shows up as the failure "no reply" after 20 seconds instead of a
    // hang.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      return morvenline::failure<json>(std::string("no reply"));
    }
    return future.get();
  }
};

struct Fixture {
  TinyHttpServer server;
  std::shared_ptr<HttpClient> client;
  // Members are initialised in declaration order, so server is already bound and its port set when
  // this scope entry is built.
  std::vector<json> allow = {json{{"url", "http://127.0.0.1:" + std::to_string(server.port)}}};

  explicit Fixture(HttpTimeouts timeouts = {}) : client(make_http_client(timeouts)) {}

  Outcome<json> call(const std::string& command, const json& args) {
    Waiter waiter;
    run_http_command(client, command, args, allow, {}, waiter.reply());
    return waiter.get();
  }
  json ok(const std::string& command, const json& args) {
    auto reply = call(command, args);
    EXPECT_TRUE(reply.ok()) << command << ": " << (reply.ok() ? "" : reply.error());
    return reply.ok() ? reply.value() : json();
  }
  json fetch(const json& config) { return ok("fetch", {{"clientConfig", config}}); }
};

// The transfer threads of a client are over once nothing holds the client any more: each holds
// it while it runs. Drops `client` and waits (up to `seconds`) for them to end.
bool transfers_ended(std::shared_ptr<HttpClient>& client, int seconds) {
  std::weak_ptr<HttpClient> alive = client;
  // Drops the test's reference, so the weak pointer expires only once every transfer thread has
  // let go too. The loop below polls every 20 ms.
  client.reset();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!alive.expired() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return alive.expired();
}

// The user's proxy setting, for one test: on Windows the per-user Internet settings of the
// registry, as the system's settings write a fixed proxy server (the values ProxyEnable and
// ProxyServer, and the same in the connection settings record, which is what Wine reads); on
// Linux the http_proxy variable. The previous setting comes back afterwards.
class UserProxy {
 public:
  explicit UserProxy(const std::string& address) {
#ifdef _WIN32
    const DWORD on = 1;
    const std::wstring server(address.begin(), address.end());
    // The connection settings record: format 0x46, a change counter, the flags (direct
    // connections, and a fixed proxy), then the proxy server, the bypass list and the
    // configuration script's address, each as a length and its bytes.
    std::vector<BYTE> record;
    auto add_dword = [&](DWORD value) {
      const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
      record.insert(record.end(), bytes, bytes + sizeof value);
    };
    auto add_text = [&](const std::string& text) {
      add_dword(static_cast<DWORD>(text.size()));
      record.insert(record.end(), text.begin(), text.end());
    };
    add_dword(0x46);
    add_dword(1);
    add_dword(0x1 | 0x2);
    add_text(address);
    add_text("");
    add_text("");
    record.resize(record.size() + 32);
    set(kSettings, L"ProxyEnable", REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    set(kSettings, L"ProxyServer", REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
        static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    set(kSettings, L"ProxyOverride", REG_NONE, nullptr, 0);
    set(kConnections, L"DefaultConnectionSettings", REG_BINARY, record.data(),
        static_cast<DWORD>(record.size()));
#else
    for (const char* name : {"http_proxy", "no_proxy", "NO_PROXY"}) {
      const char* value = std::getenv(name);
      kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("http_proxy", ("http://" + address).c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
#endif
  }
  // Copying is deleted because two objects would each restore the saved setting.
  UserProxy(const UserProxy&) = delete;
  UserProxy& operator=(const UserProxy&) = delete;
  ~UserProxy() {
#ifdef _WIN32
    // Restores the values in the order they were saved. A value that did not exist before
    // (REG_NONE) is deleted again.
    for (const Kept& kept : kept_) {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, kept.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        continue;
      }
      if (kept.type == REG_NONE) {
        RegDeleteValueW(key, kept.name.c_str());
      } else {
        RegSetValueExW(key, kept.name.c_str(), 0, kept.type, kept.value.data(),
                       static_cast<DWORD>(kept.value.size()));
      }
      RegCloseKey(key);
    }
#else
    for (const auto& [name, value] : kept_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
#endif
  }

 private:
#ifdef _WIN32
  static constexpr const wchar_t* kSettings =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  static constexpr const wchar_t* kConnections =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  struct Kept {
    const wchar_t* key;
    std::wstring name;
    DWORD type;  // REG_NONE: there was no such value
    std::vector<BYTE> value;
  };
  // Keeps the value's old state, then sets it (REG_NONE: deletes it).
  void set(const wchar_t* path, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    // ASSERT_EQ in a void function returns from set only, not from the test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    Kept kept{path, name, REG_NONE, {}};
    DWORD old_size = 0;
    // The first query gets the type and size only; the second reads the bytes into a buffer of
    // that size.
    if (RegQueryValueExW(key, name, nullptr, &kept.type, nullptr, &old_size) == ERROR_SUCCESS) {
      kept.value.resize(old_size);
      RegQueryValueExW(key, name, nullptr, &kept.type, kept.value.data(), &old_size);
    } else {
      kept.type = REG_NONE;
    }
    kept_.push_back(std::move(kept));
    // REG_NONE as the requested type means delete. ProxyOverride is deleted this way so that no
    // bypass list applies.
    if (type == REG_NONE) {
      RegDeleteValueW(key, name);
    } else {
      EXPECT_EQ(RegSetValueExW(key, name, 0, type, data, size), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
  std::vector<Kept> kept_;
#else
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
#endif
};

// headers is an array of [name, value] pairs. The name must match exactly, including case, and ""
// means it is absent.
std::string header(const json& head, const std::string& name) {
  for (const json& pair : head.at("headers")) {
    if (pair[0] == name) return pair[1];
  }
  return "";
}

// A body arrives as a JSON array of byte values, turned back into characters here.
std::string text_of(const json& bytes) {
  std::string text;
  for (const json& b : bytes) text.push_back(static_cast<char>(b.get<int>()));
  return text;
}

}  // namespace

TEST(HttpClient, FetchGivesHeadThenBody) {
  Fixture f;
  // fetch only sets up the request and returns its resource id. fetch_send performs it and returns
  // the head, and fetch_read_body takes the rid from that head.
  json rid = f.fetch({{"method", "GET"},
                      {"url", f.server.base() + "/hello"},
                      {"headers", json::array({json::array({"X-Asked", "1"})})}});
  ASSERT_TRUE(rid.is_number_unsigned());
  json head = f.ok("fetch_send", {{"rid", rid}});
  EXPECT_EQ(head.at("status"), 200);
  EXPECT_EQ(head.at("statusText"), "Fine");
  EXPECT_EQ(head.at("url"), f.server.base() + "/hello");
  EXPECT_EQ(header(head, "X-Test"), "yes");
  json body = f.ok("fetch_read_body", {{"rid", head.at("rid")}});
  EXPECT_EQ(text_of(body), "hello");
  EXPECT_NE(f.server.request(0).find("X-Asked: 1\r\n"), std::string::npos);
  // After the body is read, the same id is gone.
  EXPECT_FALSE(f.call("fetch_read_body", {{"rid", rid}}).ok()) << "the body is read once";
}

TEST(HttpClient, PostsTheBodyBytes) {
  Fixture f;
  json rid = f.fetch({{"method", "post"},
                      {"url", f.server.base() + "/echo"},
                      {"data", json::array({0x7b, 0x7d, 0x00, 0xff})}});
  json head = f.ok("fetch_send", {{"rid", rid}});
  EXPECT_EQ(head.at("status"), 200);
  EXPECT_EQ(f.ok("fetch_read_body", {{"rid", rid}}), json::array({0x7b, 0x7d, 0x00, 0xff}));
  // rfind(..., 0) == 0 is a starts-with test on the request line.
  EXPECT_EQ(f.server.request(0).rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
}

TEST(HttpClient, UrlsOutsideTheScopeAreRefused) {
  Fixture f;
  struct Case {
    std::string url;
    bool at_fetch;  // refused before any request, or at the redirect
  } cases[] = {
      {"http://localhost:" + std::to_string(f.server.port) + "/hello", true},
      {"http://127.0.0.1:1/hello", true},
      {"file:///etc/passwd", true},
      {f.server.base() + "/redirect-out", false},
  };
  for (const auto& c : cases) {
    auto fetched = f.call("fetch", {{"clientConfig", {{"url", c.url}}}});
    if (c.at_fetch) {
      ASSERT_FALSE(fetched.ok()) << c.url;
      // Either message counts as a refusal, since a file: URL may already fail as an invalid URL.
      const bool refused =
          fetched.error().find("not allowed on the configured scope") != std::string::npos ||
          fetched.error() == "invalid URL: " + c.url;
      EXPECT_TRUE(refused) << fetched.error();
      continue;
    }
    ASSERT_TRUE(fetched.ok());
    auto head = f.call("fetch_send", {{"rid", fetched.value()}});
    ASSERT_FALSE(head.ok()) << c.url;
    EXPECT_NE(head.error().find("not allowed on the configured scope"), std::string::npos);
  }
  // Only the /redirect-out request reached the server. The three refused URLs never connected, and
  // the localhost target was not followed.
  EXPECT_EQ(f.server.count(), 1u) << "only the first hop of the redirect was requested";
}

TEST(HttpClient, FollowsRedirectsInsideTheScope) {
  Fixture f;
  json rid = f.fetch({{"url", f.server.base() + "/redirect-in"}});
  json head = f.ok("fetch_send", {{"rid", rid}});
  EXPECT_EQ(head.at("status"), 200);
  // The head reports the final URL after the redirect, not the one asked for.
  EXPECT_EQ(head.at("url"), f.server.base() + "/hello");
  EXPECT_EQ(text_of(f.ok("fetch_read_body", {{"rid", rid}})), "hello");
}

TEST(HttpClient, CancelEndsAWaitingRequest) {
  Fixture f;
  json rid = f.fetch({{"url", f.server.base() + "/hang"}});
  Waiter head;
  run_http_command(f.client, "fetch_send", {{"rid", rid}}, f.allow, {}, head.reply());
  while (f.server.count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(f.ok("fetch_cancel", {{"rid", rid}}).is_null());
  auto reply = head.get();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Request cancelled");
  EXPECT_FALSE(f.call("fetch_send", {{"rid", rid}}).ok()) << "a cancelled id is gone";
  // The transfer itself ended with the cancel (long before the server's silence timed out), and
  // its connection with it.
  EXPECT_TRUE(transfers_ended(f.client, 20)) << "the transfer still waits for the server";
}

TEST(HttpClient, ASilentServerFailsTheRequestAtTheTimeOut) {
  // The listener never accepts, so a connection attempt to it never completes and only a connect
  // time-out can end it.
  testkit::FullBacklogListener never_accepts;
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(never_accepts.port());
  struct Case {
    const char* what;
    HttpTimeouts timeouts;
    std::string url;
    json connect_timeout;  // the page's connectTimeout
  } cases[] = {
      {"accepted, never answered", {30000, 1000}, "/hang", nullptr},
      {"never accepted, the client's connect time-out", {1000, 60000}, unreachable, nullptr},
      {"never accepted, the page's connect time-out", {30000, 60000}, unreachable, 500},
  };
  // Each case uses a new client with its own time-outs. The page's connectTimeout of 500 replaces
  // the client's 30000 in the third case; in the second, the client's own 1000 applies.
  for (const Case& c : cases) {
    Fixture f(c.timeouts);
    f.allow.push_back(json{{"url", unreachable}});
    // Cases starting with "/" go to the local server; the unreachable address gets "/hang"
    // appended.
    const std::string url = c.url[0] == '/' ? f.server.base() + c.url : c.url + "/hang";
    json config = {{"url", url}};
    if (!c.connect_timeout.is_null()) config["connectTimeout"] = c.connect_timeout;
    json rid = f.fetch(config);
    auto head = f.call("fetch_send", {{"rid", rid}});
    ASSERT_FALSE(head.ok()) << c.what;
    EXPECT_EQ(head.error(), "Timeout was reached") << c.what;
    EXPECT_TRUE(transfers_ended(f.client, 20)) << c.what;
  }
}

TEST(HttpClient, TheUsersProxySettingIsUsed) {
  Fixture f;
  TinyHttpServer proxy;
  // The target port refuses connections, so a 200 with "proxied" can only have come through the
  // proxy.
  testkit::ClosedPort nobody;  // the target itself refuses: only the proxy can answer
  const std::string target =
      "http://127.0.0.1:" + std::to_string(nobody.port()) + "/through-the-proxy";
  // Only the target joins the scope. The proxy's address needs no scope entry.
  f.allow.push_back(json{{"url", target}});
  UserProxy setting("127.0.0.1:" + std::to_string(proxy.port));
  json rid = f.fetch({{"url", target}});
  json head = f.ok("fetch_send", {{"rid", rid}});
  EXPECT_EQ(head.at("status"), 200);
  EXPECT_EQ(text_of(f.ok("fetch_read_body", {{"rid", rid}})), "proxied");
  // What the proxy was asked: the target's URL (Wine's WinHTTP asks it for the path alone).
  const std::string line = proxy.request(0).substr(0, proxy.request(0).find("\r\n"));
#ifdef _WIN32
  EXPECT_THAT(line,
              testing::AnyOf("GET " + target + " HTTP/1.1", "GET /through-the-proxy HTTP/1.1"));
#else
  EXPECT_EQ(line, "GET " + target + " HTTP/1.1");
#endif
  // The proxy received exactly one request, with no retry or second hop.
  EXPECT_EQ(proxy.count(), 1u);
}

TEST(HttpClient, BadArgumentsAreRefused) {
  Fixture f;
  // Four bad configurations: no clientConfig, no url, a method containing a space, and a header
  // value containing CRLF.
  for (const json& args :
       {json::object(), json{{"clientConfig", {{"method", "GET"}}}},
        json{{"clientConfig", {{"url", f.server.base()}, {"method", "G T"}}}},
        json{{"clientConfig",
              {{"url", f.server.base()},
               {"headers", json::array({json::array({"X", "a\r\nInjected: 1"})})}}}}}) {
    auto reply = f.call("fetch", args);
    ASSERT_FALSE(reply.ok()) << args.dump();
    EXPECT_EQ(reply.error().rfind("invalid args `clientConfig` for command `fetch`", 0), 0u)
        << reply.error();
  }
  // An id that was never handed out is refused with its number in the message.
  EXPECT_EQ(f.call("fetch_send", {{"rid", 999}}).error(), "resource id 999 is invalid");
}

TEST(HttpClient, CookieJarIsCreatedLoadedAndSaved) {
  const fs::path root =
      fs::temp_directory_path() / ("http-test-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  const fs::path folder = root / "com.morvenline.pc";
  {
    Fixture f;
    ASSERT_TRUE(open_cookie_jar(*f.client, folder).ok());
    // Opening the jar creates the file, even before any cookie exists.
    EXPECT_TRUE(fs::exists(folder / ".cookies"));
    json rid = f.fetch({{"url", f.server.base() + "/hello"}});
    f.ok("fetch_send", {{"rid", rid}});
    ASSERT_TRUE(save_cookie_jar(*f.client).ok());
    std::ifstream in(folder / ".cookies");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("abc123"), std::string::npos) << text.str();

    // A new client (the next start) sends the cookie it loads from the file.
    f.client = make_http_client();
    ASSERT_TRUE(open_cookie_jar(*f.client, folder).ok());
    json again = f.fetch({{"url", f.server.base() + "/echo"}});
    f.ok("fetch_send", {{"rid", again}});
    EXPECT_NE(f.server.request(1).find("Cookie: sid=abc123"), std::string::npos)
        << f.server.request(1);
  }
  // Runs after the block has ended, so no client still has the cookie file open.
  fs::remove_all(root);
}
