#pragma once
// How the engine paints a page's tiles, chosen before its first web process starts.

namespace morvenline::framework {

// On a machine without a GPU the engine paints on the CPU (WEBKIT_SKIA_GPU_PAINTING_THREADS=0),
// unless the environment already says how it should paint. Call it before any other thread runs:
// it may change the process's environment, which every web process inherits.
void choose_engine_painting();

}  // namespace morvenline::framework
