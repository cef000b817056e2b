/*
 * Runs a loopback TCP listener that takes print jobs. Each accepted connection's bytes are kept in
 * memory and streamed to a numbered .bin file; when the connection ends, the job files are written
 * and passed to the callback. All socket work runs on one asio I/O thread: accept_next chains
 * accepts, each Connection chains reads until an error, a byte limit or a stop, and stop_state
 * posts the shutdown to that thread and joins it. Fault modes change this: refuse binds without
 * listening, close_after resets after a byte count, and stall accepts but never reads.
 */
#include "server.hpp"

#include <array>
#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace morvenline::vprinter {

namespace {
constexpr int kStallReceiveBuffer = 4096;  // the kernel rounds this up to its minimum
}

struct Connection;

// Owned by VirtualPrinter through ServerStateDeleter; stop_mutex and stopped make stop_state act
// only once.
struct ServerState {
  ServerOptions options;
  JobCallback on_job;
  GlyphFont font;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;
  int next_number = 1;
  bool stopping = false;
  std::set<std::shared_ptr<Connection>> connections;  // touched on the I/O thread only
  std::mutex stop_mutex;
  bool stopped = false;
};

// A connection is kept alive by the server's set and by the shared_ptr each pending read captures.
struct Connection : std::enable_shared_from_this<Connection> {
  ServerState& server;
  asio::ip::tcp::socket socket;
  std::string name;
  std::vector<std::uint8_t> received;
  std::ofstream bin;
  std::string bin_path;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  bool finished = false;

  Connection(ServerState& s, asio::ip::tcp::socket sock, int number)
      : server(s), socket(std::move(sock)), name(std::to_string(number)) {
    // The name is the job number, so connection 7 writes 7.bin in out_dir.
    bin_path = (std::filesystem::path(server.options.out_dir) / (name + ".bin")).string();
  }

  void start() {
    if (server.options.fault == FaultMode::stall) return;  // held open, never read
    bin.open(bin_path, std::ios::binary | std::ios::trunc);
    // With close_after 0 the connection is reset at once and an empty job is still reported.
    if (server.options.fault == FaultMode::close_after && server.options.close_after == 0) {
      finish(true);
      return;
    }
    read();
  }

  // In close_after mode each read is capped at the bytes still allowed, so received never passes
  // the limit; e.g. a limit of 100 with 60 received asks for at most 40.
  std::size_t room() const {
    std::size_t want = buffer.size();
    if (server.options.fault == FaultMode::close_after) {
      want = std::min(want, server.options.close_after - received.size());
    }
    return want;
  }

  void read() {
    socket.async_read_some(asio::buffer(buffer.data(), room()),
                           [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                             self->on_read(ec, n);
                           });
  }

  void on_read(const asio::error_code& ec, std::size_t n) {
    // A read that completes after finish, e.g. during stop, is ignored.
    if (finished) return;
    if (n > 0) {
      // Bytes that come with an error are still kept, and each chunk is flushed so the .bin file
      // holds everything received so far.
      received.insert(received.end(), buffer.begin(), buffer.begin() + n);
      bin.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
      bin.flush();
    }
    const bool limit_reached = server.options.fault == FaultMode::close_after &&
                               received.size() >= server.options.close_after;
    // Any error, end of stream included, ends the job; only reaching the limit ends it with a
    // reset.
    if (ec || limit_reached || server.stopping) {
      finish(limit_reached);
      return;
    }
    read();
  }

  // Ends the connection and writes the job. `reset` closes abortively, so the writer's next
  // write or read fails at once instead of filling a dead connection.
  void finish(bool reset) {
    if (finished) return;
    finished = true;
    asio::error_code ignored;
    // Linger on with a zero timeout makes the close send a reset.
    if (reset) socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
    bin.close();
    JobReport job = write_job_files(server.options.out_dir, name, received, server.font);
    // A stream failure at any point, opening included, is added to the job's error.
    if (!bin) job.error += (job.error.empty() ? "" : "; ") + ("cannot write " + bin_path);
    if (server.on_job) server.on_job(job);
    // The temporary from shared_from_this keeps the object alive while it erases itself.
    server.connections.erase(shared_from_this());
  }

  void abandon() {  // stall mode at stop: nothing was read, nothing to report
    finished = true;
    asio::error_code ignored;
    socket.close(ignored);
  }
};

namespace {

void accept_next(ServerState& s) {
  // Each accept queues the next, so one accept is pending at a time. Capturing s by reference
  // holds because the state is deleted only after the thread is joined.
  s.acceptor.async_accept([&s](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    // Closing the acceptor at stop aborts the pending accept, which ends the chain.
    if (s.stopping || ec == asio::error::operation_aborted) return;
    if (ec) {
      // A connection that died before it was accepted, or no descriptor free: try again shortly.
      auto retry = std::make_shared<asio::steady_timer>(s.io, std::chrono::milliseconds(50));
      // The timer captures its own shared_ptr, which keeps it alive until its handler runs.
      retry->async_wait([&s, retry](const asio::error_code& wait_error) {
        if (!wait_error && !s.stopping) accept_next(s);
      });
      return;
    }
    auto c = std::make_shared<Connection>(s, std::move(socket), s.next_number++);
    s.connections.insert(c);
    c->start();
    accept_next(s);
  });
}

void stop_on_io_thread(ServerState& s) {
  s.stopping = true;
  asio::error_code ignored;
  s.acceptor.close(ignored);
  auto live = s.connections;  // finish() erases from the set
  for (const auto& c : live) {
    if (s.options.fault == FaultMode::stall) {
      c->abandon();
    } else {
      c->finish(false);
    }
  }
  // Clears the abandoned stall connections, which finish() did not erase.
  s.connections.clear();
}

// Runs its body only once, under the mutex. With an I/O thread, the shutdown is posted to it and
// join waits until io.run returns. In refuse mode there is no thread, so only the acceptor is
// closed.
void stop_state(ServerState& s) {
  std::lock_guard lock(s.stop_mutex);
  if (s.stopped) return;
  s.stopped = true;
  if (s.thread.joinable()) {
    asio::post(s.io, [&s] { stop_on_io_thread(s); });
    s.thread.join();
  } else {
    asio::error_code ignored;
    s.acceptor.close(ignored);
  }
}

}  // namespace

// Stops before deleting, so the I/O thread never outlives the state it uses.
void ServerStateDeleter::operator()(ServerState* s) const {
  if (s == nullptr) return;
  stop_state(*s);
  delete s;
}

Outcome<VirtualPrinter, std::string> start_virtual_printer(const ServerOptions& options,
                                                           JobCallback on_job) {
  std::error_code fs_error;
  std::filesystem::create_directories(options.out_dir, fs_error);
  if (fs_error) {
    return failure<VirtualPrinter, std::string>("cannot create output folder " + options.out_dir +
                                                ": " + fs_error.message());
  }
  VirtualPrinter printer;
  printer.state.reset(new ServerState);
  ServerState& s = *printer.state;
  s.options = options;
  s.on_job = std::move(on_job);
  s.next_number = next_job_number(options.out_dir);
  std::string font_error;
  s.font = open_glyph_font(options.font_path, &font_error);
  // A font failure does not stop the printer; it only becomes a warning for the caller.
  if (!font_error.empty()) printer.font_warning = font_error + "; text is drawn as boxes";

  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options.port);
  asio::error_code ec;
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec && options.fault != FaultMode::refuse) {
    s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  }
  if (!ec && options.fault == FaultMode::stall) {
    // Accepted sockets inherit the listener's receive buffer.
    s.acceptor.set_option(asio::socket_base::receive_buffer_size(kStallReceiveBuffer), ec);
  }
  if (!ec) s.acceptor.bind(endpoint, ec);
  // Refuse mode binds but never listens, so clients are refused; it also queues no accept and
  // starts no thread.
  if (!ec && options.fault != FaultMode::refuse) s.acceptor.listen(64, ec);
  if (ec) {
    return failure<VirtualPrinter, std::string>(
        "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + ec.message());
  }
  // Reads the bound port, so a requested port 0 reports the one the system chose.
  printer.port = s.acceptor.local_endpoint().port();
  if (options.fault != FaultMode::refuse) {
    accept_next(s);
    // The thread starts after accept_next has queued work, so io.run does not return at once.
    s.thread = std::thread([&s] { s.io.run(); });
  }
  return success<VirtualPrinter, std::string>(std::move(printer));
}

// A second call, or the deleter afterwards, returns at once because stopped is already set.
void stop_virtual_printer(VirtualPrinter& printer) {
  if (printer.state) stop_state(*printer.state);
}

std::string listening_line(const VirtualPrinter& printer, FaultMode fault) {
  std::string line = "listening on 127.0.0.1:" + std::to_string(printer.port);
  switch (fault) {
    case FaultMode::none:
      break;
    case FaultMode::refuse:
      line += " (refuse: the port is bound but not listening, connections are refused)";
      break;
    case FaultMode::close_after:
      line += " (close-after: each connection is reset after its first bytes)";
      break;
    case FaultMode::stall:
      line += " (stall: connections are accepted and never read)";
      break;
  }
  return line;
}

}  // namespace morvenline::vprinter
