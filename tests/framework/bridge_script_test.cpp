// The page script of the command bridge, with a backend's transport part in it.
#include "framework/core/bridge_script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvenline::framework {
namespace {

// The transport ends in a comment that holds the token placeholder, so the tests can see whether
// bridge_script fills placeholders inside the transport too.
constexpr const char* transport = "  function post(text) { return send(text); } // __TOKEN__\n";

// The window label carries a quote and a closing script tag, and the web view label carries a
// backslash and a newline. Both must appear as escaped string literals. The last check compares
// positions, so the origin test must come before the bridge object is defined.
TEST(BridgeScript, LabelsAndOriginAreQuotedNotSpliced) {
  const std::string script = bridge_script("morvenline://localhost", "0123abcd",
                                           "Order\"Status</script>", "a\\b\n", transport);
  EXPECT_NE(script.find(R"(var origin = "morvenline://localhost";)"), std::string::npos);
  EXPECT_NE(script.find(R"(var token = "0123abcd";)"), std::string::npos);
  EXPECT_NE(script.find(R"("Order\"Status</script>")"), std::string::npos);
  EXPECT_NE(script.find(R"("a\\b\n")"), std::string::npos);
  EXPECT_EQ(script.find("__WINDOW__"), std::string::npos);
  // The bridge is defined only after the origin check.
  EXPECT_LT(script.find("window.location.origin !== origin"), script.find("__MORVENLINE__\", {"));
}

// The expected order is: the token declaration, then the transport, then invoke. Finding the
// quoted "feed" in the transport's comment shows its placeholder was filled with the token.
TEST(BridgeScript, TheTransportSitsAfterTheChecksAndBeforeTheApi) {
  const std::string script =
      bridge_script("http://morvenline.localhost", "feed", "main", "main", transport);
  const auto at = script.find("function post(text)");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(script.find("var token = "), at);
  EXPECT_LT(at, script.find("function invoke("));
  // The transport may use the values' placeholders.
  EXPECT_NE(script.find("// \"feed\""), std::string::npos);
}

// Labels equal to placeholder names must stay literal, so a value that has already been put into
// the script is not filled again.
TEST(BridgeScript, ALabelThatReadsLikeAPlaceholderStaysAsItIs) {
  const std::string script =
      bridge_script("morvenline://localhost", "secret", "__TOKEN__", "__TRANSPORT__", transport);
  EXPECT_NE(script.find(R"(windowLabel: "__TOKEN__", webviewLabel: "__TRANSPORT__")"),
            std::string::npos);
}

}  // namespace
}  // namespace morvenline::framework
