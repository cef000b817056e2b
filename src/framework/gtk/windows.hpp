#pragma once
// The registry of windows and web views on GTK: creation from the configuration or a page's
// options, close requests and destruction, with their framework events (the functions of
// app/window_services.hpp).
#include "app.hpp"
#include "app/window_services.hpp"
