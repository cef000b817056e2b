/*
 * Runs a DevTools protocol connection on two threads of its own. connect opens the socket; start
 * hands the object to a reader and a writer, each holding a shared pointer to it. call numbers a
 * command under lock_, keeps its reply in waiting_ by that number and queues the text for the
 * writer, which sends the queue in order. The reader matches each answer to its reply by number
 * and posts replies and events to the UI thread. When the socket ends, the reader clears open_,
 * wakes the writer and any close_browser waiter, fails every waiting reply with "the browser is
 * gone", and posts closed_ last.
 */
#include "cdp.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "ui_queue.hpp"

namespace morvenline::chromium_engine {

Outcome<std::shared_ptr<Cdp>> Cdp::connect(int port, const std::string& path) {
  auto cdp = std::make_shared<Cdp>();
  auto connected = cdp->socket_.connect(port, path);
  if (!connected.ok()) return failure<std::shared_ptr<Cdp>, std::string>(connected.error());
  return success<std::shared_ptr<Cdp>>(cdp);
}

void Cdp::start(EventSink events, std::function<void()> closed) {
  events_ = std::move(events);
  closed_ = std::move(closed);
  // Each thread keeps its own shared pointer, so the Cdp lives until both loops have returned.
  // events_ and closed_ are set before either thread starts.
  auto self = shared_from_this();
  std::thread([self] { self->read_loop(); }).detach();
  std::thread([self] { self->write_loop(); }).detach();
}

void Cdp::call(const std::string& session, const std::string& method, json params, Reply reply) {
  std::unique_lock<std::mutex> hold(lock_);
  // Once the connection has ended, the reply still comes, on the UI thread as usual, with the same
  // error the reader gives to unanswered commands.
  if (!open_) {
    hold.unlock();
    if (reply) post_to_ui([reply] { reply(json(), "the browser is gone"); });
    return;
  }
  const std::int64_t id = next_id_++;
  json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  // A command without a reply leaves nothing in waiting_, so the reader drops its answer.
  if (reply) waiting_[id] = std::move(reply);
  // The replace handler puts a substitute for invalid UTF-8 in strings instead of throwing.
  outgoing_.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
  wake_writer_.notify_one();
}

bool Cdp::open() const {
  std::lock_guard<std::mutex> hold(lock_);
  return open_;
}

void Cdp::close_browser(int milliseconds) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!open_) return;
  const std::int64_t id = next_id_++;
  // This goes straight to the socket, past outgoing_ and waiting_. No reply is kept; the end of
  // the connection is what is waited for.
  const std::string text = json({{"id", id}, {"method", "Browser.close"}}).dump();
  hold.unlock();
  socket_.send_text(text);
  hold.lock();
  // Returns when the reader clears open_, or when the time runs out.
  ended_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return !open_; });
}

void Cdp::write_loop() {
  for (;;) {
    std::string text;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_writer_.wait(hold, [this] { return !open_ || !outgoing_.empty(); });
      // Texts still queued once the connection has ended are dropped.
      if (!open_) return;
      text = std::move(outgoing_.front());
      outgoing_.pop_front();
    }
    if (!socket_.send_text(text)) {
      // The reader does the rest of the cleanup.
      socket_.shut_down();
      return;
    }
  }
}

void Cdp::read_loop() {
  for (;;) {
    auto text = socket_.receive();
    if (!text) break;
    // With exceptions off, a text that does not parse gives a value that is not an object, and it
    // is skipped.
    json message = json::parse(*text, nullptr, false);
    if (!message.is_object()) continue;
    if (message.contains("id")) {
      Reply reply;
      {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = waiting_.find(message["id"].get<std::int64_t>());
        // Answers with no waiting reply are ignored, such as those to close_browser or to a call
        // given no reply.
        if (it == waiting_.end()) continue;
        reply = std::move(it->second);
        waiting_.erase(it);
      }
      std::string error;
      if (message.contains("error")) error = message["error"].value("message", "protocol error");
      json result = message.value("result", json::object());
      post_to_ui([reply = std::move(reply), result = std::move(result), error] {
        try {
          reply(error.empty() ? result : json(), error);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "chromium engine: a reply could not be taken: %s\n", e.what());
        }
      });
    } else if (message.contains("method")) {
      post_to_ui([self = shared_from_this(), message = std::move(message)] {
        const std::string method = message.value("method", "");
        try {
          self->events_(message.value("sessionId", ""), method,
                        message.value("params", json::object()));
        } catch (const std::exception& e) {
          // An event the engine could not read is dropped, and said.
          std::fprintf(stderr, "chromium engine: the event %s could not be taken: %s\n",
                       method.c_str(), e.what());
        }
      });
    }
  }
  std::map<std::int64_t, Reply> unanswered;
  {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = false;
    unanswered.swap(waiting_);
    wake_writer_.notify_all();
    ended_.notify_all();
  }
  socket_.shut_down();
  for (auto& entry : unanswered) {
    post_to_ui([reply = std::move(entry.second)] { reply(json(), "the browser is gone"); });
  }
  post_to_ui([self = shared_from_this()] { self->closed_(); });
}

}  // namespace morvenline::chromium_engine
