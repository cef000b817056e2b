#pragma once
// A DevTools protocol connection to one Chromium: commands with their replies, and events, over
// the WebSocket. Its I/O runs on threads of its own (a reader and a writer); every reply and event
// is handed to the UI thread (ui_queue.hpp) and its function called there.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "websocket.hpp"

namespace morvenline::chromium_engine {

using nlohmann::json;

// A command's reply: its result, or the protocol's error message (then result is null).
using Reply = std::function<void(const json& result, const std::string& error)>;
// An event of the browser ("" session) or of an attached target's session.
using EventSink =
    std::function<void(const std::string& session, const std::string& method, const json& params)>;

class Cdp : public std::enable_shared_from_this<Cdp> {
 public:
  // Connects to the browser's endpoint ws://127.0.0.1:port/path.
  static Outcome<std::shared_ptr<Cdp>> connect(int port, const std::string& path);

  // Starts the reader and writer; `events` and `closed` run on the UI thread.
  void start(EventSink events, std::function<void()> closed);
  // Sends a command (from any thread); `reply` runs on the UI thread, once.
  void call(const std::string& session, const std::string& method, json params = json::object(),
            Reply reply = {});
  // Sends Browser.close and waits up to `milliseconds` for the connection to end; for the end of
  // the process, so from any thread and without the UI thread.
  void close_browser(int milliseconds);
  bool open() const;

 private:
  void read_loop();
  void write_loop();

  WebSocket socket_;
  mutable std::mutex lock_;
  std::condition_variable wake_writer_;
  std::deque<std::string> outgoing_;
  std::map<std::int64_t, Reply> waiting_;
  std::int64_t next_id_ = 1;
  bool open_ = true;
  std::condition_variable ended_;
  EventSink events_;
  std::function<void()> closed_;
};

}  // namespace morvenline::chromium_engine
