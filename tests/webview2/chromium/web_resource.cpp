/*
 * Bridges requests paused by Chromium's Fetch domain and the backend's responses. request_parts
 * builds engine_kit::RequestParts from the protocol's request object, and context_of maps its
 * resource type to a runtime context. answer_request either continues the request unchanged, or
 * starts a detached thread that reads the response's IStream to its end, base64-encodes the bytes
 * and sends Fetch.fulfillRequest. That thread also stores a StreamReading under a lock for
 * last_stream_reading.
 */
#include "web_resource.hpp"

#include <mutex>
#include <thread>

namespace morvenline::chromium_engine {

namespace {

// Bytes asked for per Read: a body of 150000 bytes takes reads of 65536, 65536 and 18864, plus one
// more returning 0 unless the third returned S_FALSE.
constexpr ULONG chunk_size = 64 * 1024;

std::mutex& reading_lock = *new std::mutex;
// Overwritten by each response thread under reading_lock, so it holds whichever read finished
// last.
StreamReading last_reading;

// Standard base64 with '=' padding, as Fetch.fulfillRequest wants the body; two input bytes give
// three alphabet characters and one '='.
std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exactly four characters per started group of three bytes: 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; i += 3) {
    // Bytes past the end count as zero, and the padding checks below decide which characters they
    // produce.
    const unsigned n =
        (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? alphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

engine_kit::RequestParts request_parts(const json& request) {
  // The fragment is appended to the URL; the method defaults to GET and the body to empty.
  engine_kit::RequestParts parts{request.value("url", "") + request.value("urlFragment", ""),
                                 request.value("method", "GET"),
                                 {},
                                 request.value("postData", ""),
                                 false};
  const json headers = request.value("headers", json::object());
  for (const auto& [name, value] : headers.items())
    parts.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
  return parts;
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& type) {
  static const std::pair<const char*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> contexts[] = {
      {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
      {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
      {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
      {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
      {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
      {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
      {"SignedExchange", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
      {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
      {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
  };
  // Exact, case-sensitive comparison; an empty or unknown type gives the OTHER context.
  for (const auto& [name, context] : contexts)
    if (type == name) return context;
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

void answer_request(const std::shared_ptr<Cdp>& cdp, const std::string& session,
                    const std::string& request_id, Response* response) {
  // Without a response, the request goes on to the network as it was.
  if (response == nullptr) {
    cdp->call(session, "Fetch.continueRequest", {{"requestId", request_id}});
    return;
  }
  json headers = json::array();
  // Sent as a name/value array, so repeated header names keep their order.
  for (const auto& [name, value] : response->headers->headers)
    headers.push_back({{"name", name}, {"value", value}});
  json params = {{"requestId", request_id},
                 {"responseCode", response->status},
                 {"responseHeaders", std::move(headers)}};
  // responsePhrase is only sent when the response has a reason phrase.
  if (!response->reason.empty()) params["responsePhrase"] = response->reason;
  // The stream goes to a thread of its own, which reads it to its end in chunks.
  std::thread([cdp, session, params = std::move(params), stream = response->content]() mutable {
    std::string body;
    StreamReading reading{GetCurrentThreadId(), 0, 0};
    if (stream) {
      std::vector<char> chunk(chunk_size);
      for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(chunk.data(), chunk_size, &read);
        ++reading.reads;
        // A failed Read ends the loop, and the request is fulfilled with the bytes read until
        // then.
        if (FAILED(result)) break;
        body.append(chunk.data(), read);
        // S_FALSE or zero bytes marks the end; reads counts every call, including that last one.
        if (result == S_FALSE || read == 0) break;
      }
    }
    reading.bytes = body.size();
    // Releases the stream on this thread before the request is fulfilled.
    stream = Ref<IStream>();
    {
      std::lock_guard<std::mutex> hold(reading_lock);
      last_reading = reading;
    }
    params["body"] = base64(body);
    cdp->call(session, "Fetch.fulfillRequest", std::move(params));
  }).detach();
}

StreamReading last_stream_reading() {
  std::lock_guard<std::mutex> hold(reading_lock);
  return last_reading;
}

}  // namespace morvenline::chromium_engine
