// The shared part of the running application, reached from what plugins hold (app_core.hpp,
// app_services.hpp); each backend defines the one app_core(App&) its App gives.
#include "core/app_core.hpp"

#include "core/app_services.hpp"

namespace morvenline::framework {

const AppCore& app_core(const App& app) {
  return app_core(const_cast<App&>(app));
}

const AppContext& app_context(const App& app) {
  return app_core(app).context;
}

}  // namespace morvenline::framework
