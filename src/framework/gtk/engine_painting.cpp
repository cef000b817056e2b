#include "engine_painting.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morvenline::framework {

namespace {

constexpr const char* gpu_painting_threads = "WEBKIT_SKIA_GPU_PAINTING_THREADS";

// A GPU the graphics drivers can render with shows up as a DRM render node; without one, OpenGL
// is Mesa's software rasterizer.
bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

// Without a GPU, the engine's GPU painting threads run Mesa's software OpenGL driver next to the
// engine's compositor thread, and the driver (Mesa 22.3 in Debian 12) now and then dies of a
// segmentation fault on one of those threads or on the compositor's, taking the page's web process,
// and the cashier's open order, with it: under Xvfb, within 16 and 18 minutes in two runs of quick
// Submit & Print rounds, and 9 minutes into a soak.
// Painting on the CPU leaves the compositor as the only thread that draws with OpenGL, and on such
// a machine it costs nothing, since the "GPU" was the CPU all along.
void choose_engine_painting() {
  if (std::getenv(gpu_painting_threads) != nullptr) return;
  if (!has_render_node()) setenv(gpu_painting_threads, "0", 0);
}

}  // namespace morvenline::framework
