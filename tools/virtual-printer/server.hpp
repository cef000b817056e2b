#pragma once
// The virtual printer's TCP side: listens on 127.0.0.1 only, takes any number of connections at
// once (one asynchronous reader each, all on one I/O thread), keeps each connection's bytes and,
// when the peer closes, writes the job's files and reports the job.
//
// Fault modes for failure tests:
//   refuse       the port is bound but never listened on, so connecting is refused (RST);
//   close_after  each connection is reset after its first N bytes (N may be 0);
//   stall        connections are accepted and never read, with a small receive buffer, so a
//                writer soon blocks; they stay open until the server stops.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/outcome.hpp"
#include "job_files.hpp"

namespace morvenline::vprinter {

enum class FaultMode { none, refuse, close_after, stall };

struct ServerOptions {
  std::string out_dir;
  std::uint16_t port = 0;  // 0: any free port
  FaultMode fault = FaultMode::none;
  std::size_t close_after = 0;
  std::string font_path;  // empty: the default fonts
};

using JobCallback = std::function<void(const JobReport&)>;  // called on the I/O thread

struct ServerState;  // sockets, I/O context and thread; defined in server.cpp
struct ServerStateDeleter {
  void operator()(ServerState* s) const;  // stops the server first
};

struct VirtualPrinter {
  std::unique_ptr<ServerState, ServerStateDeleter> state;
  std::uint16_t port = 0;    // the bound port
  std::string font_warning;  // set when text will be drawn as boxes for want of a font
};

// Creates the output folder, binds 127.0.0.1:port and starts serving.
Outcome<VirtualPrinter, std::string> start_virtual_printer(const ServerOptions& options,
                                                           JobCallback on_job);

// Closes the listener and every connection; connections that were being read finish their job
// with the bytes received so far. Waits for the I/O thread. Safe to call more than once.
void stop_virtual_printer(VirtualPrinter& printer);

// The first line the program prints, which scripts read the port from.
std::string listening_line(const VirtualPrinter& printer, FaultMode fault);

}  // namespace morvenline::vprinter
