// virtual-printer: an ESC/POS receipt printer on 127.0.0.1 for tests and local runs.
//   virtual-printer --port P --out DIR [--refuse | --close-after N | --stall] [--font TTF]
//   virtual-printer --render FILE.bin --out DIR [--font TTF]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "job_files.hpp"
#include "server.hpp"

using namespace morvenline::vprinter;

namespace {

constexpr const char* kUsage =
    "usage: virtual-printer --port P --out DIR [--refuse | --close-after N | --stall] "
    "[--font TTF]\n"
    "       virtual-printer --render FILE.bin --out DIR [--font TTF]\n";

// faults counts the fault flags given so that parse can refuse more than one. port stays empty
// until --port appears, which lets render mode go without it.
struct Flags {
  std::optional<long> port;
  std::string out;
  std::string render;
  ServerOptions server;
  int faults = 0;
};

// Accepts only decimal digits, at most ten of them, with a value no greater than max. Example:
// "65536" fails for --port.
bool parse_number(const std::string& text, long max, long* out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (text.size() > 10) return false;
  const long v = std::stol(text);
  if (v > max) return false;
  *out = v;
  return true;
}

std::optional<std::string> parse(int argc, char** argv, Flags& f) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // value consumes the next argument by advancing i, so a flag's value is never read as a flag
    // itself. At the end of argv it gives nothing.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--port") {
      auto v = value();
      long n = 0;
      if (!v || !parse_number(*v, 65535, &n)) return "--port takes a number from 0 to 65535";
      f.port = n;
    } else if (arg == "--out") {
      auto v = value();
      if (!v || v->empty()) return "--out takes a folder";
      f.out = *v;
    } else if (arg == "--render") {
      auto v = value();
      if (!v || v->empty()) return "--render takes a file";
      f.render = *v;
    } else if (arg == "--font") {
      auto v = value();
      if (!v || v->empty()) return "--font takes a font file";
      f.server.font_path = *v;
    } else if (arg == "--refuse") {
      f.server.fault = FaultMode::refuse;
      // Giving the same fault flag twice also counts twice and is refused below.
      ++f.faults;
    } else if (arg == "--stall") {
      f.server.fault = FaultMode::stall;
      ++f.faults;
    } else if (arg == "--close-after") {
      auto v = value();
      long n = 0;
      if (!v || !parse_number(*v, 2147483647L, &n)) return "--close-after takes a byte count";
      f.server.fault = FaultMode::close_after;
      f.server.close_after = static_cast<std::size_t>(n);
      ++f.faults;
    } else {
      return "unknown argument " + arg;
    }
  }
  // These checks run after all arguments, so flag order does not matter. --port is needed only
  // when no file is being rendered.
  if (f.out.empty()) return "--out is required";
  if (f.faults > 1) return "--refuse, --close-after and --stall exclude each other";
  if (f.render.empty() && !f.port) return "--port is required";
  return std::nullopt;
}

int render_file(const Flags& f) {
  std::ifstream in(f.render, std::ios::binary);
  if (!in) {
    std::cerr << "virtual-printer: cannot read " << f.render << "\n";
    return 1;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::error_code ec;
  std::filesystem::create_directories(f.out, ec);
  std::string font_error;
  GlyphFont font = open_glyph_font(f.server.font_path, &font_error);
  if (!font_error.empty()) std::cerr << "virtual-printer: " << font_error << "\n";
  JobReport job =
      write_job_files(f.out, std::filesystem::path(f.render).stem().string(), bytes, font);
  job.bin_path = f.render;
  std::cout << job_line(job) << std::endl;
  return job.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Flags flags;
  if (auto error = parse(argc, argv, flags)) {
    std::cerr << "virtual-printer: " << *error << "\n" << kUsage;
    return 2;
  }
  if (!flags.render.empty()) return render_file(flags);

  // SIGINT and SIGTERM end the program; block them before any thread starts, then wait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the signal mask, so blocking here, before the server starts, keeps the signals
  // pending until sigwait takes them below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A write to a closed connection then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  flags.server.out_dir = flags.out;
  // parse guarantees port is set whenever render is empty.
  flags.server.port = static_cast<std::uint16_t>(*flags.port);
  // The job callback and the listening line take this one lock, so their lines do not interleave
  // on stdout.
  std::mutex out_mutex;
  auto started = start_virtual_printer(flags.server, [&](const JobReport& job) {
    std::lock_guard lock(out_mutex);
    std::cout << job_line(job) << std::endl;
  });
  if (!started.ok()) {
    std::cerr << "virtual-printer: " << started.error() << "\n";
    return 1;
  }
  VirtualPrinter& printer = started.value();
  if (!printer.font_warning.empty()) {
    std::cerr << "virtual-printer: " << printer.font_warning << "\n";
  }
  {
    std::lock_guard lock(out_mutex);
    std::cout << listening_line(printer, flags.server.fault) << std::endl;
  }
  int signal_number = 0;
  // Blocks until SIGINT or SIGTERM arrives, then stops the server before returning.
  sigwait(&stop_signals, &signal_number);
  stop_virtual_printer(printer);
  return 0;
}
