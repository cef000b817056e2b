// What the two test engines share and where they part: a response's header lines (the stand-in
// keeps a line that is no header so that a check sees it; the Chromium-backed engine drops it, as
// the runtime does) and a request's headers (settable only where the engine sends them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_kit/web_resource.hpp"

namespace {

using morvenline::engine_kit::HeaderList;
using morvenline::engine_kit::OddHeaderLines;
using morvenline::engine_kit::parse_header_lines;
using morvenline::engine_kit::Ref;
using morvenline::engine_kit::RequestHeaders;
using morvenline::engine_kit::utf8;

// One raw header text, paired with the list each OddHeaderLines mode should produce from it.
struct HeaderLinesCase {
  const char* text;
  HeaderList kept;     // OddHeaderLines::keep
  HeaderList dropped;  // OddHeaderLines::drop
};

// The cases show names and values trimmed of spaces and tabs around the colon, and blank lines
// producing nothing. A later colon, as in the URL, stays in the value. A line without a colon, or
// with an empty name, survives only under keep, and empty text yields an empty list.
TEST(EngineKitHeaderLines, ParseAsEachEngineTakesThem) {
  const std::vector<HeaderLinesCase> cases = {
      {"Content-Type: text/html\r\nCache-Control: no-store",
       {{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}},
       {{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}},
      {"  X-Frame-Options :\t DENY \r\n\r\n",
       {{"X-Frame-Options", "DENY"}},
       {{"X-Frame-Options", "DENY"}}},
      {"Location: http://127.0.0.1:8080/a",
       {{"Location", "http://127.0.0.1:8080/a"}},
       {{"Location", "http://127.0.0.1:8080/a"}}},
      {"no header here\nA: 1", {{"no header here", ""}, {"A", "1"}}, {{"A", "1"}}},
      {": value only", {{"", "value only"}}, {}},
      {"", {}, {}},
  };
  // The text is streamed after each expectation so a failure names the case it came from.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_header_lines(c.text, OddHeaderLines::keep), c.kept) << c.text;
    EXPECT_EQ(parse_header_lines(c.text, OddHeaderLines::drop), c.dropped) << c.text;
  }
}

// Collects the values from the iterator's current header to its end. Both strings the iterator
// returns are freed with CoTaskMemFree, and the walk stops early if a header cannot be read.
std::vector<std::string> values_of(ICoreWebView2HttpHeadersCollectionIterator* iterator) {
  std::vector<std::string> values;
  BOOL has = FALSE;
  // get_HasCurrentHeader sets `has` for the first pass, and MoveNext updates it for each later
  // one.
  for (iterator->get_HasCurrentHeader(&has); has; iterator->MoveNext(&has)) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (FAILED(iterator->GetCurrentHeader(&name, &value))) break;
    values.push_back(utf8(value));
    CoTaskMemFree(name);
    CoTaskMemFree(value);
  }
  return values;
}

// The test runs twice because lookups must behave the same either way; only SetHeader depends on
// `settable`.
TEST(EngineKitRequestHeaders, AreFoundByAnyCaseAndSetOnlyWhereTheEngineSendsThem) {
  for (const bool settable : {true, false}) {
    SCOPED_TRACE(settable ? "settable" : "not settable");
    auto headers = Ref<RequestHeaders>::adopt(
        new RequestHeaders({{"Accept", "*/*"}, {"X-Trace", "a"}, {"x-trace", "b"}}, settable));
    LPWSTR value = nullptr;
    // The lookup ignores case, and with two matching entries it gives the first one stored, "a",
    // not "b".
    ASSERT_EQ(headers->GetHeader(L"X-TRACE", &value), S_OK);
    EXPECT_EQ(utf8(value), "a");
    CoTaskMemFree(value);
    // A missing name must fail with ERROR_NOT_FOUND and leave the out pointer null.
    EXPECT_EQ(headers->GetHeader(L"Cookie", &value), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(value, nullptr);
    BOOL contains = FALSE;
    ASSERT_EQ(headers->Contains(L"accept", &contains), S_OK);
    EXPECT_TRUE(contains);

    ICoreWebView2HttpHeadersCollectionIterator* named = nullptr;
    // GetHeaders yields every entry whose name matches regardless of case, in the order they were
    // given.
    ASSERT_EQ(headers->GetHeaders(L"X-Trace", &named), S_OK);
    EXPECT_EQ(values_of(named), (std::vector<std::string>{"a", "b"}));
    named->Release();

    // When not settable, SetHeader returns E_NOTIMPL and the header must not appear afterwards.
    EXPECT_EQ(headers->SetHeader(L"Authorization", L"Bearer t"), settable ? S_OK : E_NOTIMPL);
    ASSERT_EQ(headers->Contains(L"Authorization", &contains), S_OK);
    EXPECT_EQ(contains != FALSE, settable);
  }
}

}  // namespace
