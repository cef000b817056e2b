#pragma once
// The stand-in's web resource request and response, their headers, and the event's arguments
// (engine_kit/web_resource.hpp). The stand-in's own part: its requests are a page's plain GETs
// (or the method asked) whose headers the backend may set; a header line of the backend's that is
// no header is kept for the test to see; a deferral may be taken and completed any number of times.
#include <memory>
#include <string>
#include <utility>

#include "com_object.hpp"
#include "engine_kit/web_resource.hpp"

namespace morvenline::stand_in {

using engine_kit::HeaderList;
using engine_kit::Response;

class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::shared_ptr<bool> completed) : completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    *completed_ = true;
    return S_OK;
  }

 private:
  std::shared_ptr<bool> completed_;
};

// Whether the backend took a deferral of the request, and whether one completed.
struct RequestDeferral {
  bool deferred = false;
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  HRESULT take(ICoreWebView2Deferral** deferral, IUnknown*) {
    if (deferral == nullptr) return E_POINTER;
    deferred = true;
    *deferral = new Deferral(done);
    return S_OK;
  }
  bool completed() const { return *done; }
};
using ResourceRequestedArgs = engine_kit::ResourceRequestedArgs<RequestDeferral>;

// The request of a page's `method` for `uri`, as the stand-in makes it.
inline engine_kit::RequestParts page_request(std::string uri, std::string method) {
  return engine_kit::RequestParts{std::move(uri), std::move(method), {{"Accept", "*/*"}}, "", true};
}

}  // namespace morvenline::stand_in
