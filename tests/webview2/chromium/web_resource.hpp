#pragma once
// A request the page made that matched a filter of the web view (Fetch.requestPaused), the
// response the backend makes with the environment, and their headers (engine_kit/web_resource.hpp).
// The response's stream is read on a thread of its own, in chunks, as the runtime reads it; its
// bytes then fulfil the request.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdp.hpp"
#include "com.hpp"
#include "engine_kit/web_resource.hpp"
#include "event_args.hpp"

namespace morvenline::chromium_engine {

using engine_kit::HeaderList;
using engine_kit::Response;
using ResourceRequestedArgs = engine_kit::ResourceRequestedArgs<Deferrable>;

// The request of the paused request's `request` object: its headers are the ones Chromium sends,
// which the backend cannot change.
engine_kit::RequestParts request_parts(const json& request);

// The request's context as the runtime names it, from the protocol's resource type.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& resource_type);

// Answers the paused request `request_id` of `session`: with `response` (its stream read on a
// thread of its own, then Fetch.fulfillRequest), or, without one, lets it go on to the network.
void answer_request(const std::shared_ptr<Cdp>& cdp, const std::string& session,
                    const std::string& request_id, Response* response);

// The bytes read from the stream on the reading thread and the id of that thread, for the tests:
// the last response read in this process.
struct StreamReading {
  DWORD thread = 0;
  int reads = 0;
  std::size_t bytes = 0;
};
StreamReading last_stream_reading();

}  // namespace morvenline::chromium_engine
